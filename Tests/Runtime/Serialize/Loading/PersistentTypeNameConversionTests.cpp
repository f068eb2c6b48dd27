#include <gtest/gtest.h>
#include "Runtime/Serialize/SerializationRenames.h"
#include "Tools/Support/DataFileTestFixture.h"

// The manager made by the fixture has recorded the engine's type renames.
TEST_F(DataFileTest, PersistentManagerRecordsTheTypeNameConversions)
{
    EXPECT_TRUE(IsAllowedTypeNameConversion("PPtr<TransformComponent>", "PPtr<Transform>"));
    EXPECT_TRUE(IsAllowedTypeNameConversion("PPtr<EditorExtension>", "PPtr<Object>"));
    EXPECT_EQ(20u, GetTypeNameConversions().size());
}
