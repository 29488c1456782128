#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class CMaterial;
class ITexture;
class IVideoDriver;

// The force-commit requests a driver has queued for the graphics queue and
// not yet run. That queue is process-wide and outlives every driver, so a
// queued task reaches its driver only through this record, which the driver
// and its tasks share. When the driver releases its resources it cancels
// what is still pending, dropping the textures and materials while it can
// still delete them; a task that runs later finds nothing to do.
class CForceCommitRequests : public std::enable_shared_from_this<CForceCommitRequests> {
public:
    explicit CForceCommitRequests(IVideoDriver& driver) : m_driver(&driver) {}

    CForceCommitRequests(const CForceCommitRequests&) = delete;
    CForceCommitRequests& operator=(const CForceCommitRequests&) = delete;

    // Queue a request for the thread that pumps the graphics queue, which
    // makes it through the driver again there.
    void postTexture(ITexture* texture);
    void postShader(const boost::intrusive_ptr<CMaterial>& material);

    // Drops every pending request; their tasks, when they run, do nothing.
    void cancel();
    // Cancels, and refuses later requests: the driver is going.
    void detach();

private:
    struct SRequest {
        u64 id;
        boost::intrusive_ptr<ITexture> texture;
        boost::intrusive_ptr<CMaterial> material;
    };
    class CTask;

    void post(SRequest request);
    // Runs request `id` if it is still pending.
    void run(u64 id);

    mutable std::mutex m_mutex;
    IVideoDriver* m_driver;
    u64 m_nextId = 1;
    std::vector<SRequest> m_pending;
};

}  // namespace tessel::video
