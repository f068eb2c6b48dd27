/*
 * Keeps the process-wide kit pointer, without taking ownership of an installed kit.
 */
#include "Kits/Occlusion/OcclusionKit.h"
#include "Kits/Occlusion/NullOcclusionKit.h"

namespace Occlusion
{
namespace
{
NullKit s_NullKit;
Kit* s_Kit = &s_NullKit;
}

Kit& GetKit()
{
    return *s_Kit;
}

void SetKit(Kit* kit)
{
    // Never stores null, so GetKit can dereference unchecked.
    s_Kit = kit != nullptr ? kit : &s_NullKit;
}
}
