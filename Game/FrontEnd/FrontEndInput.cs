using CorvidEngine;

// What one frame of the front end reads of the player: the frame time, the tilt, the two
// carousel keys and the first touch. The update takes it whole so tests can give their own.
public struct FrontEndInput
{
    public float frameTime;
    public Vector3 acceleration;
    public bool nextKeyReleased;
    public bool previousKeyReleased;
    public bool touching;
    public TouchPhase phase;
    public Vector2 position;
    public Vector2 movement;

    public static FrontEndInput FromEngine()
    {
        FrontEndInput input = new FrontEndInput();
        input.frameTime = Time.deltaTime;
        input.acceleration = Input.acceleration;
        input.nextKeyReleased = Input.GetKeyUp(GameTexts.NextLevelKey);
        input.previousKeyReleased = Input.GetKeyUp(GameTexts.PreviousLevelKey);
        input.touching = Input.touchCount > 0;
        if (input.touching)
        {
            Touch touch = Input.GetTouch(0);
            input.phase = touch.phase;
            input.position = touch.position;
            input.movement = touch.deltaPosition;
        }
        return input;
    }
}
