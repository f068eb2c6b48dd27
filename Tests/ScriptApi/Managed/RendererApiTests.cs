using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class RendererApiTests
    {
        private static MeshRendererObject NewRendered(string name)
        {
            GameObject g = new GameObject(name, typeof(MeshFilter));
            g.AddComponent("MeshRenderer");
            MeshFilter filter = (MeshFilter)g.GetComponent(typeof(MeshFilter));
            filter.mesh = MeshApiTests.Quad();
            return new MeshRendererObject { gameObject = g, filter = filter, renderer = g.renderer };
        }

        private struct MeshRendererObject
        {
            public GameObject gameObject;
            public MeshFilter filter;
            public Renderer renderer;
        }

        private static int DeadMaterialID()
        {
            Material dead = EngineProbe.NewMaterial("dead");
            int id = dead.GetInstanceID();
            Object.Destroy(dead, 0);
            EngineClock.Step(10);
            return id;
        }

        private static void Destroy(GameObject g)
        {
            Object.DestroyObject(g);
            EngineClock.Step(10);
        }

        public static void SettingTheMaterialReplacesTheFirstEntry()
        {
            MeshRendererObject r = NewRendered("materials");
            Material snow = EngineProbe.NewMaterial("snow");
            EngineProbe.SetRendererMaterials(r.renderer, new int[0]);
            Expect.Equal(0, r.renderer.sharedMaterials.Length, "no materials");
            r.renderer.material = snow;
            Material[] one = r.renderer.sharedMaterials;
            Expect.True(one.Length == 1 && one[0] == snow, "one entry, the material");

            Material a = EngineProbe.NewMaterial("a"), b = EngineProbe.NewMaterial("b"), c = EngineProbe.NewMaterial("c");
            EngineProbe.SetRendererMaterials(r.renderer, new int[] { a.GetInstanceID(), b.GetInstanceID(), c.GetInstanceID() });
            r.renderer.material = snow;
            Material[] three = r.renderer.sharedMaterials;
            Expect.True(three.Length == 3 && three[0] == snow && three[1] == b && three[2] == c, "entry 0 replaced, 1 and 2 kept");
            r.renderer.material = null;
            Expect.True(r.renderer.sharedMaterials.Length == 3 && r.renderer.sharedMaterials[0] == null, "null empties entry 0");
            Destroy(r.gameObject);
        }

        public static void TheMaterialIsTheRenderersOwnInstance()
        {
            MeshRendererObject r = NewRendered("instance");
            Material shared = EngineProbe.NewMaterial("shared");
            r.renderer.material = shared;
            Material first = r.renderer.material;
            Expect.True(first != null && first != shared, "a copy, not the shared material");
            Expect.True(r.renderer.material == first, "the same instance the second time");
            Expect.True(r.renderer.sharedMaterials[0] == first, "stored in entry 0");
            Destroy(r.gameObject);
        }

        public static void UnresolvedMaterialsAreNull()
        {
            MeshRendererObject r = NewRendered("unresolved");
            Material kept = EngineProbe.NewMaterial("kept");
            EngineProbe.SetRendererMaterials(r.renderer, new int[] { kept.GetInstanceID(), DeadMaterialID(), 0 });
            Material[] materials = r.renderer.sharedMaterials;
            Expect.True(materials.Length == 3 && materials[0] == kept, "the live entry");
            Expect.True((object)materials[1] == null && (object)materials[2] == null, "null references for a dead and an empty entry");
            Destroy(r.gameObject);
        }

        public static void EnabledLeavesAtOnceAndReturnsWithThePendingPass()
        {
            MeshRendererObject r = NewRendered("enabled");
            EngineProbe.UpdatePendingRenderers();
            Expect.True(r.renderer.enabled && EngineProbe.RendererInScene(r.renderer), "in the scene");
            r.renderer.enabled = false;
            Expect.True(!r.renderer.enabled && !EngineProbe.RendererInScene(r.renderer), "out at once");
            r.renderer.enabled = true;
            Expect.True(r.renderer.enabled && !EngineProbe.RendererInScene(r.renderer), "waiting for the pending pass");
            EngineProbe.UpdatePendingRenderers();
            Expect.True(EngineProbe.RendererInScene(r.renderer), "back after it");
            Destroy(r.gameObject);
        }

        public static void MeshFilterStoresLiveMeshesOnly()
        {
            MeshRendererObject r = NewRendered("filter");
            Mesh live = MeshApiTests.Quad();
            r.filter.mesh = live;
            Expect.True(r.filter.sharedMesh == live, "a live mesh");
            Mesh dead = MeshApiTests.Quad();
            Object.Destroy(dead, 0);
            EngineClock.Step(10);
            r.filter.mesh = dead;
            Expect.Equal(0, EngineProbe.MeshFilterMeshID(r.filter), "a dead mesh stores 0");
            Expect.Equal(null, r.filter.sharedMesh, "and reads back as none");
            r.filter.mesh = live;
            r.filter.mesh = null;
            Expect.Equal(0, EngineProbe.MeshFilterMeshID(r.filter), "so does null");
            Destroy(r.gameObject);
        }

        public static void ComponentGettersMeetTheirClasses()
        {
            MeshRendererObject r = NewRendered("getters");
            r.gameObject.AddComponent(typeof(Camera));
            r.gameObject.AddComponent("Light");
            Expect.True(r.gameObject.light != null && r.gameObject.light.GetType() == typeof(Light), "light");
            Expect.True(r.gameObject.camera is Camera && r.filter.camera == r.gameObject.camera, "camera");
            Expect.True(r.gameObject.renderer.GetType() == typeof(Renderer) && r.filter.renderer == r.renderer, "renderer, the nearest managed class of the mesh renderer");
            Destroy(r.gameObject);
        }
    }
}
