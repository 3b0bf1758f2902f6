// The compiler's check of printf-style functions. mingw's C++ library formats the C99 way (%zu, %lld),
// not the way of Windows' own C run time, so the check there must be gnu_printf's.
#pragma once

#if defined(__MINGW32__)
#define VANTOR_PRINTF_FORMAT(formatArgument, firstChecked) __attribute__((format(gnu_printf, formatArgument, firstChecked)))
#else
#define VANTOR_PRINTF_FORMAT(formatArgument, firstChecked) __attribute__((format(printf, formatArgument, firstChecked)))
#endif
