#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

// The engine's hot 4x4 matrix routines. Each reads all of its input before it writes, so out may be
// the same memory as any input; none needs more than 4-byte alignment. Products sum left to right
// with every product rounded first, so they equal MultiplyMatrices4x4 bit for bit.

// out = lhs x rhs
void MultiplyMatrices4x4_NEON(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);
// out[i] = base x (a[i] x b[i]) for i in [0, count); a count of 0 or less writes nothing.
void MultiplyMatrixArrayWithBase4x4_NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                         Matrix4x4f* out, int32_t count);
void CopyMatrix_NEON(const Matrix4x4f* source, Matrix4x4f* destination);
// destination[r + 4c] = source[c + 4r]
void TransposeMatrix4x4_NEON(const Matrix4x4f* source, Matrix4x4f* destination);
