#pragma once

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// A stretch of the host's progress bar, with the host's functions for one operation. Made from nothing or from a
// null callback it reports nothing.
struct Progress {
    Progress() = default;
    Progress(const auto* callback, KivoUpdateProgressEvent operation, int from, int width)
        : event(operation), base(from), range(width) {
        if (callback) {
            context = callback->context;
            function = callback->progress;
            quitProducts = callback->quitProducts;
        }
    }

    void report(int percent) const {
        if (function)
            function(context, event, percent);
    }

    // A share runs from 0, the start of the stretch, to 1, its end.
    int at(double share) const { return base + static_cast<int>(range * share); }
    void reportShare(double share) const { report(at(share)); }

    Progress within(int from, int width) const {
        auto inner = *this;
        inner.base = from;
        inner.range = width;
        return inner;
    }
    Progress part(double startShare, double widthShare) const {
        return within(at(startShare), static_cast<int>(range * widthShare));
    }

    void* context = nullptr;
    KivoProgressFunction function = nullptr;
    KivoQuitProductsFunction quitProducts = nullptr;
    KivoUpdateProgressEvent event = KivoUpdateProgressEvent::Install;
    int base = 0;
    int range = 100;
};

}  // namespace CORVANE_KIVO
