// What the system hands a starting program, made alike everywhere: the command line as UTF-8 words, the
// standard streams carrying bytes as they are written.
#pragma once

namespace vantor::platform {

// Call first in main. On Windows the words are taken again from the wide command line
// (GetCommandLineW), so that a file name in any script reaches the program whole even where the
// manifest's UTF-8 code page is not honoured (argv then points at them; they live until the program
// ends), and standard input, output and error are switched to binary, so that "\n" stays one byte.
// Elsewhere nothing changes.
void PrepareProgram(int* argc, char*** argv);

}  // namespace vantor::platform
