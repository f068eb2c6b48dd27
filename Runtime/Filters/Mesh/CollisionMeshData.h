#pragma once

class Mesh;

// The collision geometry the physics cooks from a mesh. Nothing is cooked yet:
// the operations the mesh calls keep their places and do nothing.
class CollisionMeshData
{
public:
    // The mesh's positions or triangles changed after a cooked mesh was made.
    void MarkDirty() {}
    void CookOnLoadingThread(Mesh& mesh) {}
    void WakeUp(int mode) {}
    void Release() {}
};
