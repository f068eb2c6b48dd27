using System;
using CorvidEngine;

// One per game object of the benchmark levels: Update moves the transform and counts,
// and the managed loop calls the same Update methods for the baseline.
public class BenchMover : MonoBehaviour
{
    public int counter;

    private static BenchMover[] s_Baseline = new BenchMover[0];

    public void Update()
    {
        transform.Translate(0.0F, 0.001F, 0.0F, Space.World);
        counter++;
    }

    public static void TakeBaseline(BenchMover[] movers)
    {
        s_Baseline = movers;
    }

    // As the engine's pass runs them: an exception of one does not stop the others.
    public static void RunBaseline()
    {
        BenchMover[] movers = s_Baseline;
        for (int i = 0; i < movers.Length; i++)
        {
            try
            {
                movers[i].Update();
            }
            catch (Exception e)
            {
                Debug.LogError(e);
            }
        }
    }
}
