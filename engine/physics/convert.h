// Between our math types and Bullet's. Both use the same quaternion convention (x, y, z, w,
// Hamilton product), so values pass straight through.
#pragma once

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include "platform/math.h"

namespace hc::detail {

inline btVector3 toBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 toHc(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion toHc(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

}  // namespace hc::detail
