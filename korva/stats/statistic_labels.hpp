// The module texts that label the rows of the statistics table.
//
// Owner: statistics. Callers: the statistics pass and its association extensions.
#pragma once

#include <cstdint>

namespace korva::stats::label {

enum Label : int32_t {
    kPearson = 27,
    kLikelihood = 28,
    kSymmetry = 29,
    kYates = 30,
    kFisher = 31,
    kPhi = 33,
    kCramer = 34,
    kContingency = 35,
    kGamma = 36,
    kTauB = 37,
    kTauC = 38,
    kYuleQ = 39,
    kYuleY = 40,
    kKappa = 41,
    kRho = 42,
    kSomers = 43,
    kLambda = 44,
    kUncertainty = 45,
    kOddsRatio = 58,
    kLogOdds = 59,
    kCochran = 60,
    kFisherExactRxC = 200,
    kPearsonExact = 201,
    kLikelihoodExact = 202,
    kFisherMonteCarlo = 203,
    kPearsonMonteCarlo = 204,
    kLikelihoodMonteCarlo = 205,
};

} // namespace korva::stats::label
