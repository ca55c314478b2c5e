// The temperature profile of the thermal load, read from the temperature
// flags and parameters of the model.
#include "mod/temperature_profile.hpp"

#include <cmath>

#include "mod/mod_data.hpp"

namespace zuno {

double TemperatureProfile::at(double x, double z) const {
    switch (kind) {
    case CONSTANT: return base;
    case LINEAR: return base + slope * (z - z0);
    case DISK: {
        const double d = std::sqrt(x * x + z * z) - r0;
        return slope * d * d;
    }
    case NONE: break;
    }
    return 0.0;
}

TemperatureProfile thermal_load_profile() {
    using MOD_DATA::T_LOAD_PAR;
    TemperatureProfile p;
    if (MOD_DATA::T_COST_FLAG) {
        p = TemperatureProfile{};
        p.kind = TemperatureProfile::CONSTANT;
        p.base = T_LOAD_PAR(1);
    }
    if (MOD_DATA::T_LINR_FLAG) {
        // Starting again from a default record clears what an earlier flag stored, so nothing of
        // the constant profile is left in a linear one.
        p = TemperatureProfile{};
        p.kind = TemperatureProfile::LINEAR;
        p.base = T_LOAD_PAR(5);
        p.slope = (T_LOAD_PAR(6) - T_LOAD_PAR(5)) / (T_LOAD_PAR(8) - T_LOAD_PAR(7));
        p.z0 = T_LOAD_PAR(7);
    }
    if (MOD_DATA::T_DISK_FLAG) {
        p = TemperatureProfile{};
        p.kind = TemperatureProfile::DISK;
        const double w = T_LOAD_PAR(4) - T_LOAD_PAR(3);
        // The field is 0 at the inner radius and reaches T_LOAD_PAR(1) at r = T_LOAD_PAR(4): with
        // a value of 100 and radii 1 and 3, w is 2 and the slope 25, which gives 25 at r = 2 and
        // 100 at r = 3.
        p.slope = T_LOAD_PAR(1) / (w * w);
        p.r0 = T_LOAD_PAR(3);
    }
    return p;
}

} // namespace zuno
