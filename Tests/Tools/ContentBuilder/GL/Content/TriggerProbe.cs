using CorvidEngine;

// Counts the fixed steps and logs each trigger entry with the step it came in.
public class TriggerProbe : MonoBehaviour
{
    int steps;

    void FixedUpdate()
    {
        steps++;
    }

    void OnTriggerEnter(Collider other)
    {
        Debug.Log("TriggerProbe OnTriggerEnter " + other.gameObject.name + " step " + steps + " time " + Time.time);
    }
}
