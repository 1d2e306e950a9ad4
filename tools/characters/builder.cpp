/*
 * Builds triangle meshes from stacked rings and point grids, gives them smooth normals and writes
 * them out as JSON. The surface builders append to the same two vectors, so one Model can hold
 * many pieces, each offsetting its indices by the vertex count found on entry. They leave the
 * normals to smoothNormals, which has to run after the last piece and before a writer. The skinned
 * writer turns a triangle's cell into a palette uv, while the rigid one uses it to sort triangles
 * into parts.
 */
#include "tools/characters/builder.h"

#include <fstream>
#include <sstream>

namespace gen {

void Model::tube(const std::vector<Ring>& rings, Vector3 side, Vector3 front, int segments, const CellFn& cell,
                 bool capStart, bool capEnd, float squareness) {
  const int first = int(vertices.size());
  const int n = int(rings.size());
  Vector3 axis = Vector3::cross(front, side).normalized();   // along the rings, for the caps
  // Rings may be listed either way along the axis. The flip makes it run from the first ring to
  // the last, so -axis points out of the start cap and axis out of the end cap.
  if (n >= 2 && Vector3::dot(axis, rings.back().centre - rings.front().centre) < 0) axis = -axis;
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < segments; ++s) {
      float a = float(s) / float(segments) * 2 * kPi;
      Vector2 k = roundedCircle(a, squareness);
      Vector3 off = side * (k.x * rings[size_t(r)].rx) + front * (k.y * rings[size_t(r)].rz);
      vertices.push_back({rings[size_t(r)].centre + off, off, {}, rings[size_t(r)].weights});
    }
  // The modulo closes the ring: with 16 segments, s = 16 gives point 0 again.
  auto at = [&](int r, int s) { return first + r * segments + (s % segments); };
  auto centreOf = [&](int a, int b, int c) {
    return (vertices[size_t(a)].position + vertices[size_t(b)].position + vertices[size_t(c)].position) / 3.0f;
  };
  for (int r = 0; r + 1 < n; ++r)
    for (int s = 0; s < segments; ++s) {
      int a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
      float u = (float(s) + 0.5f) / float(segments), v = (float(r) + 0.5f) / float(n - 1);
      Vector3 centre = (vertices[size_t(a)].position + vertices[size_t(b)].position + vertices[size_t(c)].position +
                        vertices[size_t(d)].position) * 0.25f;
      int k = cell(centre, u, v);   // one cell per quad, from its middle, so shapes stay symmetric
      triangles.push_back({a, b, c, k});
      triangles.push_back({a, c, d, k});
    }
  auto cap = [&](int r, float v, Vector3 dir) {
    int centre = int(vertices.size());
    const Ring& ring = rings[size_t(r)];
    // A cap adds its own centre but shares the ring's vertices, so smoothNormals rounds the rim
    // instead of leaving a hard edge.
    vertices.push_back({ring.centre, dir, {}, ring.weights});
    for (int s = 0; s < segments; ++s) {
      int a = at(r, s), b = at(r, s + 1);
      int k = cell(centreOf(centre, a, b), (float(s) + 0.5f) / float(segments), v);
      triangles.push_back({centre, a, b, k});
    }
  };
  if (capStart) cap(0, 0, -axis);
  if (capEnd) cap(n - 1, 1, axis);
}

// Stacks rings - 1 circles as an open tube and closes it with two pole vertices. With 10 rings the
// latitudes run from -72 to 72 degrees in steps of 18. Needs at least 2 rings, or the poles have
// no circle to join.
void Model::ellipsoid(Vector3 c, Vector3 r, const Weights& w, const CellFn& cell, int segments, int rings,
                      const Quaternion& q, float squareness) {
  std::vector<Ring> list;
  for (int i = 1; i < rings; ++i) {
    float lat = -kPi / 2 + kPi * float(i) / float(rings);
    float y = std::sin(lat) * r.y, k = std::cos(lat);
    list.push_back({c + q * Vector3{0, y, 0}, k * r.x, k * r.z, w});
  }
  // Taken before tube appends, so that circle i starts at before + i * segments.
  const int before = int(vertices.size());
  tube(list, q * Vector3::right(), q * Vector3::forward(), segments, cell, false, false, squareness);
  // Poles.
  auto pole = [&](float sign, int ring) {
    int p = int(vertices.size());
    Vector3 dir = q * Vector3{0, sign, 0};
    vertices.push_back({c + dir * r.y, dir, {}, w});
    int base = before + ring * segments;
    for (int s = 0; s < segments; ++s) {
      int a = base + s, b = base + (s + 1) % segments;
      Vector3 centre = (vertices[size_t(a)].position + vertices[size_t(b)].position + vertices[size_t(p)].position) / 3.0f;
      triangles.push_back({p, a, b, cell(centre, (float(s) + 0.5f) / float(segments), sign < 0 ? 0.0f : 1.0f)});
    }
  };
  pole(-1, 0);
  pole(1, rings - 2);
}

// Needs at least one row, rows as long as the first, and weights in the same shape as the grid.
void Model::sheet(const std::vector<std::vector<Vector3>>& grid, const std::vector<std::vector<Weights>>& weights,
                  Vector3 outward, const CellFn& cell) {
  const int first = int(vertices.size());
  const int rows = int(grid.size()), cols = int(grid[0].size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) vertices.push_back({grid[size_t(r)][size_t(c)], outward, {}, weights[size_t(r)][size_t(c)]});
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < cols; ++c) {
      int a = first + r * cols + c, b = a + 1, d = a + cols, e = d + 1;
      Vector3 centre = (vertices[size_t(a)].position + vertices[size_t(e)].position) * 0.5f;
      int k = cell(centre, (float(c) + 0.5f) / float(cols - 1), (float(r) + 0.5f) / float(rows - 1));
      triangles.push_back({a, b, e, k});
      triangles.push_back({a, e, d, k});
    }
}

// Sums the face normals at their corners, then normalises. The cross product is as long as twice
// the triangle's area, so large faces weigh more. Corners are joined by index alone, so pieces
// that merely touch keep separate normals.
void Model::smoothNormals() {
  for (Vertex& v : vertices) v.normal = Vector3::zero();
  for (const Triangle& t : triangles) {
    Vertex &a = vertices[size_t(t.a)], &b = vertices[size_t(t.b)], &c = vertices[size_t(t.c)];
    Vector3 n = Vector3::cross(b.position - a.position, c.position - a.position);
    // Both caps of a tube list their corners in the same order and so wind opposite ways; the sign
    // has to come from the outward vectors.
    if (Vector3::dot(n, a.outward + b.outward + c.outward) < 0) n = -n;
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (Vertex& v : vertices) {
    float l = v.normal.length();
    v.normal = l > 1e-9f ? v.normal / l : v.outward.normalized();
  }
}

namespace {

void numbers(std::ostream& o, const char* key, const std::vector<float>& v, bool last = false) {
  o << "\"" << key << "\": [";
  char buf[32];
  for (size_t i = 0; i < v.size(); ++i) {
    // Writes tiny values as plain 0, minus zero included. The rest keep four significant digits:
    // 1.23456 becomes 1.235.
    float x = std::fabs(v[i]) < 5e-5f ? 0.0f : v[i];
    std::snprintf(buf, sizeof buf, i ? ",%.4g" : "%.4g", double(x));
    o << buf;
  }
  o << "]" << (last ? "\n" : ",\n");
}

void integers(std::ostream& o, const char* key, const std::vector<uint32_t>& v, bool last = false) {
  o << "\"" << key << "\": [";
  for (size_t i = 0; i < v.size(); ++i) o << (i ? "," : "") << v[i];
  o << "]" << (last ? "\n" : ",\n");
}

bool save(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

}  // namespace

bool writeSkinned(const std::string& path, const std::string& skeleton, const Model& m) {
  std::vector<float> pos, nor, uv, weights;
  std::vector<uint32_t> joints, indices;
  std::map<std::pair<int, int>, uint32_t> split;   // (vertex, cell) -> written vertex
  for (const Triangle& t : m.triangles)
    for (int vi : {t.a, t.b, t.c}) {
      // Vertex 7 used by cells 2 and 5 is written twice, with one position and normal but two uvs;
      // met again in cell 2, it reuses the first copy. pos.size() / 3 counts the vertices written
      // so far, which is the next free index.
      auto [it, fresh] = split.try_emplace({vi, t.cell}, uint32_t(pos.size() / 3));
      if (fresh) {
        const Vertex& v = m.vertices[size_t(vi)];
        pos.insert(pos.end(), {v.position.x, v.position.y, v.position.z});
        nor.insert(nor.end(), {v.normal.x, v.normal.y, v.normal.z});
        Vector2 c = cellUv(t.cell);
        uv.insert(uv.end(), {c.x, c.y});
        for (int k = 0; k < 4; ++k) {
          joints.push_back(uint32_t(v.weights.joint[k]));
          weights.push_back(v.weights.weight[k]);
        }
      }
      indices.push_back(it->second);
    }
  std::ostringstream o;
  o << "{\"skeleton\": \"" << skeleton << "\",\n";
  numbers(o, "positions", pos);
  numbers(o, "normals", nor);
  numbers(o, "uvs", uv);
  integers(o, "joints", joints);
  numbers(o, "weights", weights);
  o << "\"parts\": [{\"name\": \"body\", ";
  integers(o, "indices", indices, true);
  o << "}]}\n";
  return save(path, o.str());
}

// Vertices go out once, in model order, so the parts share them and the triangles' indices need no
// renumbering. slots must be at least 1 for the clamp below.
bool writeRigid(const std::string& path, const Model& m, int slots) {
  std::vector<float> pos, nor, uv;
  std::vector<std::vector<uint32_t>> parts(static_cast<size_t>(slots));
  for (const Vertex& v : m.vertices) {
    pos.insert(pos.end(), {v.position.x, v.position.y, v.position.z});
    nor.insert(nor.end(), {v.normal.x, v.normal.y, v.normal.z});
    // A flat projection: adding x and z lets u vary across walls that face along either axis.
    uv.insert(uv.end(), {v.position.x + v.position.z, v.position.y});
  }
  for (const Triangle& t : m.triangles) {
    auto& part = parts[static_cast<size_t>(std::clamp(t.cell, 0, slots - 1))];
    part.insert(part.end(), {uint32_t(t.a), uint32_t(t.b), uint32_t(t.c)});
  }
  std::ostringstream o;
  o << "{";
  numbers(o, "positions", pos);
  numbers(o, "normals", nor);
  numbers(o, "uvs", uv);
  o << "\"parts\": [";
  // A slot without triangles still writes a part with no indices, so a part's position stays equal
  // to its slot.
  for (size_t p = 0; p < parts.size(); ++p) {
    o << (p ? ",\n{" : "{");
    integers(o, "indices", parts[p], true);
    o << "}";
  }
  o << "]}\n";
  return save(path, o.str());
}

}  // namespace gen
