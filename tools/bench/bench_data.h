// Data that several benchmark rows share (defined in rows.cpp).
#pragma once

#include <windows.h>

#include <vector>

// Bytes of mixed text and binary data, the kind that gets compressed.
std::vector<BYTE> MixedData(size_t n);
