#pragma once
// The fixed identifiers of the control module. Hosts ask for the control by its
// class identifier; the module's plugin metadata (Kel.json) carries the same
// values, and a test checks that the two agree.

namespace kel::ids {

inline constexpr char kControlClassId[] = "{DD6B1E07-69AF-4C9E-ABC1-58667E4E328C}";
inline constexpr char kControlProgId[] = "KEL.KelCtrl.1";
inline constexpr char kControlDisplayName[] = "Kel Control";
inline constexpr char kDispatchInterfaceId[] = "{3C12BB79-B2AC-4502-A3B1-2D3B159B380F}";
inline constexpr char kEventInterfaceId[] = "{81D27769-A40C-4EBF-8EC2-795125FD2B20}";
inline constexpr char kTypeLibraryId[] = "{82DD2D19-1DD5-413A-94FF-9201779BA622}";
inline constexpr char kTypeLibraryVersion[] = "1.0";
inline constexpr char kPropPageClassId[] = "{B3BAF4FF-CBE8-4EE4-AEA4-C32E7E4ADD26}";
inline constexpr char kPropPageProgId[] = "KEL.KelPropPage.1";

}  // namespace kel::ids
