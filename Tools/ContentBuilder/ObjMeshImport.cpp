/*
 * Reads an OBJ file into vertex arrays and one index list per material. ImportObjMesh loads the
 * text itself, lets tinyobj parse it, then checks each face's indices before using them, merges
 * equal corners into shared vertices and cuts polygons into triangles. The text is kept because
 * the loader's result has no line numbers: on a bad index LineOfFace searches it again for the
 * face. Geometry is filled along the way, so a failure can leave part of a mesh in it.
 */
#include "Tools/ContentBuilder/ObjMeshImport.h"
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <tiny_obj_loader.h>
#include "Runtime/Utilities/File.h"

namespace
{
// The file's line of its face number `face` (from 0), counting "f" statements.
int LineOfFace(const std::string& text, size_t face)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    size_t faces = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t start = line.find_first_not_of(" \t");
        // The counter advances only on face lines, because the earlier conditions cut the
        // expression short. For face 2 the third such line is returned.
        if (start != std::string::npos && line.compare(start, 2, "f ") == 0 && faces++ == face)
            return number;
    }
    // Zero stands for no known line, as it does in ImportObjMesh.
    return 0;
}

// The loader keeps a raw index it could not resolve as negative or past the end.
bool InRange(int index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}
}

bool ImportObjMesh(const std::string& path, ObjGeometry& geometry, std::string& problem, int& line)
{
    // Problems that concern the whole file leave this at 0.
    line = 0;
    std::string text;
    if (!ReadFileToString(path, text))
    {
        problem = "cannot read the mesh file";
        return false;
    }
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warnings, errors;
    const size_t slash = path.rfind('/');
    // Material libraries are looked up beside the mesh: a/b.obj gives a/, and a bare b.obj gives
    // the current folder.
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    std::istringstream stream(text);
    tinyobj::MaterialFileReader materialReader(folder);
    // Polygons stay whole so that a face is one "f" line; they are fanned below.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warnings, &errors, &stream, &materialReader, false, false))
    {
        // Only the first line of the loader's errors is passed on, to keep the message on one
        // line.
        problem = "the OBJ loader refuses it: " + (errors.empty() ? std::string("no reason given") : errors.substr(0, errors.find('\n')));
        return false;
    }
    // The loader stores plain floats, three per position and normal and two per texture
    // coordinate.
    const size_t positions = attrib.vertices.size() / 3, normals = attrib.normals.size() / 3, uvs = attrib.texcoords.size() / 2;
    // Maps a corner's position, normal, texture coordinate and, where it has no normal, face
    // number to the vertex already made for it.
    std::map<std::tuple<int, int, int, int>, uint32_t> corners;
    // Maps a material ID to its place in subMeshes, in order of first use.
    std::map<int, size_t> groups;
    // Runs on across all shapes, unlike f, which restarts in each. LineOfFace and the corner keys
    // need the number within the whole file.
    size_t face = 0;
    for (const tinyobj::shape_t& shape : shapes)
    {
        size_t offset = 0;
        for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f, ++face)
        {
            const size_t count = shape.mesh.num_face_vertices[f];
            const tinyobj::index_t* corner = shape.mesh.indices.data() + offset;
            // Advanced before anything can skip the face, otherwise the corners of the following
            // faces would be read from the wrong place.
            offset += count;
            for (size_t k = 0; k < count; ++k)
                if (!InRange(corner[k].vertex_index, positions) || (corner[k].normal_index != -1 && !InRange(corner[k].normal_index, normals))
                    || (corner[k].texcoord_index != -1 && !InRange(corner[k].texcoord_index, uvs)))
                {
                    line = LineOfFace(text, face);
                    problem = "a face's index is out of range (" + std::to_string(positions) + " positions, " + std::to_string(normals) + " normals, " + std::to_string(uvs) + " texture coordinates)";
                    return false;
                }
            // Points and lines have no area to draw, but their indices were still checked above.
            if (count < 3)
                continue;
            auto position = [&](size_t k) {
                const float* p = attrib.vertices.data() + 3 * size_t(corner[k].vertex_index);
                return Vector3f(p[0], p[1], p[2]);
            };
            const Vector3f a = position(1) - position(0), b = position(2) - position(0);
            // The cross product of two edges from the first corner. For (0,0,0), (1,0,0), (0,1,0)
            // it is (0,0,1), so counterclockwise corners face the viewer in the file's
            // right-handed axes.
            Vector3f faceNormal(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
            const float length = std::sqrt(faceNormal.x * faceNormal.x + faceNormal.y * faceNormal.y + faceNormal.z * faceNormal.z);
            // A face whose first three corners lie on one line has length 0; a fixed upward normal
            // avoids the division by zero.
            faceNormal = length > 0.0F ? faceNormal / length : Vector3f(0.0F, 1.0F, 0.0F);
            const int material = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
            // The new index equals the number of submeshes so far, so one must be added at once
            // when the material is new. Faces without a material share the ID -1 and form a
            // submesh of their own.
            if (groups.emplace(material, geometry.subMeshes.size()).second)
                geometry.subMeshes.emplace_back();
            std::vector<uint32_t>& indices = geometry.subMeshes[groups[material]];
            std::vector<uint32_t> made(count);
            for (size_t k = 0; k < count; ++k)
            {
                // Corners without a normal share their face's; those are told apart by face.
                const int normalIndex = corner[k].normal_index;
                // A cube of six quads on 8 positions without normals or texture coordinates thus
                // gets 24 vertices, four per face, and keeps hard edges. With a normal given, the
                // last part is -1 and faces can share the vertex.
                const auto key = std::make_tuple(corner[k].vertex_index, normalIndex, corner[k].texcoord_index, normalIndex == -1 ? int(face) : -1);
                const auto found = corners.find(key);
                if (found != corners.end())
                {
                    made[k] = found->second;
                    continue;
                }
                // Taken before the push, so it is the new vertex's index. Positions, normals and
                // uvs each grow by one per vertex and must stay the same length.
                made[k] = uint32_t(geometry.positions.size());
                corners.emplace(key, made[k]);
                geometry.positions.push_back(position(k));
                if (normalIndex != -1)
                {
                    const float* n = attrib.normals.data() + 3 * size_t(normalIndex);
                    geometry.normals.push_back(Vector3f(n[0], n[1], n[2]));
                }
                else
                    geometry.normals.push_back(faceNormal);
                if (corner[k].texcoord_index != -1)
                {
                    const float* t = attrib.texcoords.data() + 2 * size_t(corner[k].texcoord_index);
                    geometry.uvs.push_back(Vector2f(t[0], t[1]));
                }
                else
                    geometry.uvs.push_back(Vector2f(0.0F, 0.0F));
            }
            // A fan around the first corner keeps the winding and makes count - 2 triangles: a
            // quad gives 0 1 2 and 0 2 3. This suits convex polygons.
            for (size_t k = 1; k + 1 < count; ++k)
                indices.insert(indices.end(), {made[0], made[k], made[k + 1]});
        }
    }
    // Also reached when all faces had fewer than three corners. The test expects geometry to have
    // been empty at the start.
    if (geometry.positions.empty())
    {
        problem = "the OBJ file holds no face";
        return false;
    }
    return true;
}
