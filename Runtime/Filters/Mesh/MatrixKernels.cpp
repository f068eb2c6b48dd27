/*
 * Loads matrices as four columns, computes on those and stores the result columns. Inputs are in
 * locals before a result is stored, which is what lets one address serve as source and
 * destination.
 */
#include "Runtime/Filters/Mesh/MatrixKernels.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"

using namespace VectorLanes;

void MultiplyMatrices4x4_NEON(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    const Columns product = Multiply(LoadColumns(*lhs), LoadColumns(*rhs));
    StoreColumns(out->m_Data, product);
}

void MultiplyMatrixArrayWithBase4x4_NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                         Matrix4x4f* out, int32_t count)
{
    // Loaded once ahead of the loop, so an output element lying over base cannot change later
    // products.
    const Columns baseColumns = LoadColumns(*base);
    for (int32_t i = 0; i < count; ++i)
    {
        // The grouping matters: (base x a) x b can round differently in floats.
        const Columns product = Multiply(baseColumns, Multiply(LoadColumns(a[i]), LoadColumns(b[i])));
        StoreColumns(out[i].m_Data, product);
    }
}

void CopyMatrix_NEON(const Matrix4x4f* source, Matrix4x4f* destination)
{
    const Columns columns = LoadColumns(*source);
    StoreColumns(destination->m_Data, columns);
}

void TransposeMatrix4x4_NEON(const Matrix4x4f* source, Matrix4x4f* destination)
{
    Columns columns = LoadColumns(*source);
    _MM_TRANSPOSE4_PS(columns.c0, columns.c1, columns.c2, columns.c3);
    StoreColumns(destination->m_Data, columns);
}
