// The library's own copies of what the host passes to a disable or a removal.
#pragma once

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// Made from nothing or from a null pointer it reports nothing, which suits work that the library starts by itself.
template <typename Callback, KivoUpdateProgressEvent kEvent>
struct CKivoProgressCallback {
    CKivoProgressCallback() = default;
    explicit CKivoProgressCallback(const Callback* callback) { setCallback(callback); }

    void updateProgress(int percent) const {
        if (m_callback.progress)
            m_callback.progress(m_callback.context, kEvent, percent);
    }

    Callback m_callback{};

protected:
    void setCallback(const Callback* callback) { m_callback = callback ? *callback : Callback{}; }
};

struct CKivoDisableCallback : CKivoProgressCallback<KivoDisableExtensionCallback, KivoUpdateProgressEvent::Disable> {
    using CKivoProgressCallback::CKivoProgressCallback;

    void setDisableCallback(const KivoDisableExtensionCallback* callback) { setCallback(callback); }
};

struct CKivoUninstallCallback : CKivoProgressCallback<KivoRemoveExtensionCallback, KivoUpdateProgressEvent::Remove> {
    using CKivoProgressCallback::CKivoProgressCallback;

    void setUninstallCallback(const KivoRemoveExtensionCallback* callback) { setCallback(callback); }
};

}  // namespace CORVANE_KIVO
