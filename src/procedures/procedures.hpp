#pragma once
// The analysis procedures, one per analysis number.

namespace zuno {

void PROCEDURE_101(); ///< linear static analysis
void PROCEDURE_103(); ///< free vibration
void PROCEDURE_104(); ///< time response
void PROCEDURE_106(); ///< real frequency response
void PROCEDURE_107(); ///< complex frequency response of rotors
void PROCEDURE_108(); ///< geometrically nonlinear static analysis
void PROCEDURE_109(); ///< complex frequency response without rotor terms
void PROCEDURE_117(); ///< time response of axial rotors
void PROCEDURE_118(); ///< time response of a blade
void PROCEDURE_165(); ///< free vibration of axial rotors over spin speeds
void PROCEDURE_166(); ///< free vibration of a rotary wing over spin speeds
void PROCEDURE_167(); ///< free vibration with thermal prestress
void PROCEDURE_199(); ///< static response to a thermal load
void PROCEDURE_503(); ///< aeroelastic eigen analysis

} // namespace zuno
