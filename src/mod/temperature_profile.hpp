#pragma once
// The temperature field of the prescribed thermal load, shared by the thermal
// load vector and the stress recovery that corrects for it.
namespace zuno {

/// The temperature field of the thermal load, from the temperature records of
/// BC.dat. Of "T-COST", "T-LINR" and "T-DISK" the last one in that order that
/// is given is the profile:
///   constant  T = T_LOAD_PAR(1)
///   linear    T = T_LOAD_PAR(5) + q (z - T_LOAD_PAR(7)),
///             q = (T_LOAD_PAR(6) - T_LOAD_PAR(5)) / (T_LOAD_PAR(8) - T_LOAD_PAR(7))
///   disk      T = q (r - T_LOAD_PAR(3))^2, r = sqrt(x^2 + z^2),
///             q = T_LOAD_PAR(1) / (T_LOAD_PAR(4) - T_LOAD_PAR(3))^2
/// No table is changed: the derived values live in this record.
struct TemperatureProfile {
    enum Kind { NONE, CONSTANT, LINEAR, DISK } kind = NONE;
    double base = 0.0;  ///< constant part (constant and linear profiles)
    double slope = 0.0; ///< q of the linear and disk profiles
    double z0 = 0.0;    ///< reference height of the linear profile
    double r0 = 0.0;    ///< inner radius of the disk profile
    /// Temperature at the global point (x, z).
    double at(double x, double z) const;
};
/// The profile that the temperature records of the model prescribe.
TemperatureProfile thermal_load_profile();

} // namespace zuno
