// The program's command line as UTF-8 words, whatever code page the system hands it in.
#pragma once

namespace vantor::platform {

// On Windows the words are taken again from the wide command line (GetCommandLineW), so that a file name
// in any script reaches the program whole even where the manifest's UTF-8 code page is not honoured;
// argv then points at them (they live until the program ends). Elsewhere argv stays as it is.
void TakeArgumentsAsUtf8(int* argc, char*** argv);

}  // namespace vantor::platform
