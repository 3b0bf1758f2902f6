# Writes a C++ file defining one character array that holds a text file, so that the program carries
# its page, script and style instead of reading them from a disk.
#   cmake -DIN=file -DOUT=file.cpp -DNAME=kName -DHEADER=folder/header.h -P embed_text.cmake
file(READ ${IN} text)
string(FIND "${text}" ")vantor_embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing mark")
endif()
file(WRITE ${OUT}.new "// Made at build time from ${IN}; edit that file instead.\n#include \"${HEADER}\"\n\n"
     "namespace vantor {\nextern const char ${NAME}[] = R\"vantor_embedded(${text})vantor_embedded\";\n}  // namespace vantor\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
