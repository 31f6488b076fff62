// The addresses shown in the run-time error report, "PPPP:OOOO": the phase,
// then the operation inside it. This table is the one place they are defined.
#pragma once

#include <cstdint>

#include "platform/stop/stop.h"

namespace state::step {

// Phases, in the order of the run.
inline constexpr std::uint16_t kReadParameters = 0x0001;
inline constexpr std::uint16_t kStartGraphics = 0x0002;
inline constexpr std::uint16_t kEditAperture = 0x0003;
inline constexpr std::uint16_t kComputeField = 0x0004;
inline constexpr std::uint16_t kShowPattern = 0x0005;
inline constexpr std::uint16_t kWaitForEnd = 0x0006;

// ReadParameters: the two reads.
inline constexpr platform::StepAddress kReadWavelength{kReadParameters, 0x0001};
inline constexpr platform::StepAddress kReadScreenDistance{kReadParameters, 0x0002};

// ComputeField: the operations of one wave term, in their order.
inline constexpr platform::StepAddress kDistanceSquared{kComputeField, 0x0001};  // D*D
inline constexpr platform::StepAddress kFirstRootSum{kComputeField, 0x0002};     // D*D + dx*dx
inline constexpr platform::StepAddress kFirstRoot{kComputeField, 0x0003};        // sqrt
inline constexpr platform::StepAddress kPathSquared{kComputeField, 0x0004};      // r*r
inline constexpr platform::StepAddress kSecondRootSum{kComputeField, 0x0005};    // r*r + dy*dy
inline constexpr platform::StepAddress kSecondRoot{kComputeField, 0x0006};       // sqrt
inline constexpr platform::StepAddress kWaveNumber{kComputeField, 0x0007};       // 2*pi / lambda
inline constexpr platform::StepAddress kPhase{kComputeField, 0x0008};      // (2*pi/lambda) * r
inline constexpr platform::StepAddress kSine{kComputeField, 0x0009};       // sin
inline constexpr platform::StepAddress kAddTerm{kComputeField, 0x000A};    // sum + s
inline constexpr platform::StepAddress kSquareSum{kComputeField, 0x000B};  // sum * sum

// ShowPattern: the normalisation of one point.
inline constexpr platform::StepAddress kScaleToPercent{kShowPattern, 0x0001};  // field * 100
inline constexpr platform::StepAddress kFirstDivision{kShowPattern, 0x0002};   // / n
inline constexpr platform::StepAddress kSecondDivision{kShowPattern, 0x0003};  // / n
inline constexpr platform::StepAddress kRoundLevel{kShowPattern, 0x0004};      // round

}  // namespace state::step
