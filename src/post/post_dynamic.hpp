#pragma once
// Mode-shape and buckling output: the table of natural frequencies (or of
// critical load factors) and the mode shapes of an eigen analysis.
namespace zuno {

/// FREQUENCIES.dat in DYNAMIC and the mode-shape output of EIGENVECTORS.
void POST_3D_DYNAMIC();
/// CRITICAL_BUCKLING_LOADS.dat in STATIC and the buckling-mode output.
void POST_3D_BUCKLING();

} // namespace zuno
