#pragma once

// Marks the names of the public interface that libqiro exports. The library
// is built with hidden visibility for everything else.
#if defined(__GNUC__)
#define QIRO_EXPORT __attribute__((visibility("default")))
#else
#define QIRO_EXPORT
#endif
