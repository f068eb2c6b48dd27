/*
 * Logs an error under the waking font's instance ID, then calls ResetDynamicTexture on that font
 * and ignores the result.
 */
#include "Runtime/Filters/Misc/DynamicFontNull.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Utilities/LogAssert.h"

void WakeUpDynamicFontWithoutRasterizer(Font& font)
{
    ReportLogMessage("Dynamic Font Rendering is not supported on this platform!", 0, "Runtime/Filters/Misc/DynamicFontNull", __LINE__, kLogModeError, font.GetInstanceID());
    font.ResetDynamicTexture();
}
