// Data that several benchmark rows share (defined in rows.cpp), and the
// compression rows (compression_rows.cpp).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <vector>

// Bytes of mixed text and binary data, the kind that gets compressed.
std::vector<BYTE> MixedData(size_t n);
// A byte array holding a copy of n bytes.
VARIANT ByteArrayVariant(const BYTE* data, size_t n);

// The ZLib rows: round trips against zlib on mixed data and on a text and
// log corpus, gzip against the zlib format, and peak memory.
void CompressionRows();
