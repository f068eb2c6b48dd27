#pragma once
#include <string>

class Mesh;

// Fills the mesh with the built-in geometry of that resource name ("Cube.fbx",
// "New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx", "New-Plane.fbx"):
// positions, normals and uv0 in one list submesh, counter-clockwise seen from
// outside. False for any other name.
bool BuildPrimitiveMesh(const std::string& name, Mesh& mesh);
