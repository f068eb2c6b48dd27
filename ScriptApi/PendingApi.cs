// Classes the engine looks up by name at load time whose members arrive with their
// own subsystems.
namespace CorvidEngine
{
    public class Collision {}
}

namespace CorvidEngine.SocialPlatforms.GameCenter
{
    public class GameCenterPlatform {}
    public struct GcAchievementData {}
    public struct GcAchievementDescriptionData {}
    public struct GcScoreData {}
    public struct GcUserProfileData {}
}
