/*
 * Guards the memory layouts that let native code treat managed structs as its own. Field offsets
 * and value sizes are read from the loaded engine module through Mono and compared with offsetof
 * and sizeof on the native types, so reordering or resizing a field on either side fails here.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace
{
    // Byte offset of a field inside the unboxed value.
    int ValueFieldOffset(MonoClass* klass, const char* field)
    {
        MonoClassField* found = mono_class_get_field_from_name(klass, field);
        // Mono counts a value type's field offsets from the start of the boxed object, so the
        // header is taken off: with a 16-byte header, 16 becomes 0. A missing field gives -1,
        // which no expected offset equals.
        return found != nullptr ? int(mono_field_get_offset(found) - sizeof(MonoObject)) : -1;
    }

    MonoClass* EngineClass(const char* name)
    {
        return GetMonoManager().FindClassInLoadedModules(name, "CorvidEngine");
    }
}

// The mesh bindings copy skin weights and bind poses as blocks.
TEST(GraphicsRecordLayout, ManagedSkinningRecordsAreTheNativeOnes)
{
    MonoClass* weight = EngineClass("BoneWeight");
    MonoClass* matrix = EngineClass("Matrix4x4");
    ASSERT_NE(weight, nullptr);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(mono_class_value_size(weight, nullptr), int(sizeof(BoneInfluence)));
    const char* weights[] = { "m_Weight0", "m_Weight1", "m_Weight2", "m_Weight3" };
    const char* bones[] = { "m_BoneIndex0", "m_BoneIndex1", "m_BoneIndex2", "m_BoneIndex3" };
    for (int i = 0; i < 4; ++i)
    {
        // Weights and bone indices are two separate runs of four 4-byte elements, so element 2 has
        // to lie 8 bytes into its run.
        EXPECT_EQ(ValueFieldOffset(weight, weights[i]), int(offsetof(BoneInfluence, weight) + i * sizeof(float))) << weights[i];
        EXPECT_EQ(ValueFieldOffset(weight, bones[i]), int(offsetof(BoneInfluence, boneIndex) + i * sizeof(int32_t))) << bones[i];
    }
    EXPECT_EQ(mono_class_value_size(matrix, nullptr), int(sizeof(Matrix4x4f)));
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            // Names put the row first, while storage runs column by column: m12 is row 1, column
            // 2, at (2 * 4 + 1) * 4 = 36 bytes.
            const std::string name = "m" + std::to_string(row) + std::to_string(column);
            EXPECT_EQ(ValueFieldOffset(matrix, name.c_str()), int((column * 4 + row) * sizeof(float))) << name;
        }
    }
}

// Pointer-sized mesh reference, then the submesh index and the matrix, as declared.
TEST(GraphicsRecordLayout, CombineElementFieldsFollowTheManagedDeclaration)
{
    MonoClass* entry = EngineClass("MeshCombineEntry");
    ASSERT_NE(entry, nullptr);
    const ManagedCombineEntryLayout layout = GetManagedCombineEntryLayout(entry);
    EXPECT_EQ(layout.mesh, 0);
    EXPECT_EQ(layout.subMeshIndex, int(sizeof(void*)));
    EXPECT_EQ(layout.transform, int(sizeof(void*) + sizeof(int32_t)));
    // The size is rounded up to pointer alignment, as array elements need. With 8-byte pointers 8
    // + 4 + 64 = 76 becomes 80; with 4-byte pointers 72 stays 72.
    EXPECT_EQ(layout.elementSize, (sizeof(void*) + sizeof(int32_t) + sizeof(Matrix4x4f) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));
}
