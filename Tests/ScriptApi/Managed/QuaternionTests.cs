using CorvidEngine;

namespace CorvidApiTests
{
    public static class QuaternionTests
    {
        private static void ExpectNear(Vector3 expected, Vector3 actual, string what)
        {
            Expect.Near(expected, actual, 1e-5f, what);
        }

        public static void EulerRotationsTurnPoints()
        {
            Vector3 p = new Vector3(3, -2, 5);
            Expect.Equal(p, Quaternion.identity * p, "identity keeps the point");
            ExpectNear(new Vector3(1, 0, 0), Quaternion.Euler(0, 90, 0) * Vector3.forward, "a quarter turn about y");
            ExpectNear(new Vector3(10, 20, 30), Quaternion.Euler(10, 20, 30).eulerAngles, "Euler angles round trip");
            // Not normalised first: a half turn about x of length 2 gives -7 where the unit one gives -1.
            Expect.Equal(new Vector3(0, -7, 0), new Quaternion(2, 0, 0, 0) * Vector3.up, "non-unit quaternion");
        }

        public static void AngleBetweenRotations()
        {
            Expect.Equal(0.0f, Quaternion.Angle(Quaternion.identity, Quaternion.identity), "identity with itself");
            Expect.Near(180, Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0, 180, 0)), 1e-3f, "a half turn");
            Expect.Near(90, Quaternion.Angle(Quaternion.identity, Quaternion.AngleAxis(90, Vector3.up)), 1e-3f, "AngleAxis quarter turn");
        }

        public static void InverseIsTheConjugate()
        {
            Expect.Equal(new Quaternion(-1, -2, -3, 4), Quaternion.Inverse(new Quaternion(1, 2, 3, 4)), "no division by the norm");
        }

        public static void DegenerateInputsGiveTheIdentity()
        {
            Expect.Equal(Quaternion.identity, Quaternion.AngleAxis(90, Vector3.zero), "zero axis");
            Expect.Equal(Quaternion.identity, Quaternion.LookRotation(Vector3.zero), "zero look direction");
            // Looking straight up has no basis with up = y: the rotation turns +z onto the direction.
            ExpectNear(Vector3.up, Quaternion.LookRotation(new Vector3(0, 3, 0)) * Vector3.forward, "looking along up");
            ExpectNear(Vector3.right, Quaternion.LookRotation(new Vector3(2, 0, 0)) * Vector3.forward, "looking along x");
        }

        public static void SlerpClampsT()
        {
            Quaternion from = Quaternion.identity;
            Quaternion to = Quaternion.Euler(0, 90, 0);
            Expect.Equal(Quaternion.Slerp(from, to, 1), Quaternion.Slerp(from, to, 2), "t above 1");
            Expect.Equal(Quaternion.Slerp(from, to, 0), Quaternion.Slerp(from, to, -1), "t below 0");
            Expect.Near(45, Quaternion.Angle(from, Quaternion.Slerp(from, to, 0.5f)), 1e-3f, "half way");
        }

        public static void MatrixAndBoundsCalls()
        {
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0), new Vector3(2, 2, 2));
            ExpectNear(new Vector3(3, 2, 3), trs.MultiplyPoint(new Vector3(0, 0, 1)), "TRS scales, rotates, translates");
            ExpectNear(new Vector3(0, 0, 1), trs.inverse.MultiplyPoint(new Vector3(3, 2, 3)), "inverse undoes it");
            Expect.Equal(trs.m03, trs.transpose.m30, "transpose");

            Bounds box = new Bounds();
            Expect.True(box.Contains(Vector3.zero), "an empty box holds its centre");
            Expect.True(!box.Contains(new Vector3(0, 0, 0.001f)), "and nothing else");
        }
    }
}
