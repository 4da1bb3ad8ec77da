#pragma once

// Fills the initial search's job record from a synthetic scene: every
// tracker shared, the first and last frames of the list the initial pair.

#include "InitialSceneFixture.h"
#include "nodes/solver/InitialSolveMTParams.h"

#include <mutex>
#include <vector>

struct InitialSearchRecord
{
    InitialSolveMTParams params;
    std::vector<Vector3> startPositions;
    std::vector<Quaternion> startRotations;
    std::vector<double> startInverse;
    std::vector<Vector3> sharedPositions;
    std::vector<Quaternion> sharedRotations;
    std::vector<double> sharedFocals;
    std::vector<double> sharedInverse;
    std::mutex resultMutex;
    std::mutex progressMutex;
    double bestError = -1.0;
    double bestInterocular = 0.0;
    double bestConvergence = 0.0;
    int bestSlice = -1;
    int finished = 0;

    // The scene's own arrays are used in place: keep it alive.
    void fill(const InitialScene& s, double startFocal)
    {
        const int F = s.frameCount();
        const int T = s.trackerCount();
        InitialSolveMTParams& p = params;
        p.frameCount_ = F;
        p.frames_ = s.frames.data();
        p.frameCam_ = s.frameCams.data();
        p.frameLenses_ = s.lenses.data();
        p.camera_ = s.camera.get();
        p.trackerCount_ = T;
        p.sharedCount_ = T;
        p.used_ = s.used.data();
        p.weight_ = s.weight.data();
        p.hard_ = s.hard.data();
        p.depthGuessed_ = s.guessed.data();
        p.firstFramePositions_ = s.first.data();
        p.positions_ = s.measured.data();
        p.valid_ = s.valid.data();
        p.distanceCentre_ = s.centre.data();
        p.distanceHalfWidth_ = s.half.data();
        p.fixedTracker_ = 0;
        p.firstFrameIdx_ = 0;
        p.secondFrameIdx_ = F - 1;
        p.passes_ = 2;
        p.depthsSolvable_ = true;
        startPositions.assign(size_t(F), s.positions[0]);
        startRotations.assign(size_t(F), s.rotations[0]);
        startInverse = s.inverseDepth;
        p.startPositions_ = startPositions.data();
        p.startRotations_ = startRotations.data();
        p.startInverseDepths_ = startInverse.data();
        p.frameFocals_.assign(size_t(F), startFocal);
        sharedPositions = startPositions;
        sharedRotations = startRotations;
        sharedFocals = p.frameFocals_;
        sharedInverse = startInverse;
        p.sharedPositions_ = sharedPositions.data();
        p.sharedRotations_ = sharedRotations.data();
        p.sharedFocals_ = sharedFocals.data();
        p.sharedInverseDepths_ = sharedInverse.data();
        p.resultMutex_ = &resultMutex;
        p.sharedBestError_ = &bestError;
        p.sharedBestInterocular_ = &bestInterocular;
        p.sharedBestConvergence_ = &bestConvergence;
        p.sharedBestSlice_ = &bestSlice;
        p.progressMutex_ = &progressMutex;
        p.finishedJobs_ = &finished;
    }
};
