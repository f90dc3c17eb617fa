#pragma once

#include "marlek_link_json/abstract_link_ll_session.hpp"
#include "marlek_link_json/link_ll_session_timing.hpp"
#include "marlek_link_json/name_resolution.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/rate_policy.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class LinkLlSslImpl;

namespace link_ll_detail {

// Whether the close of a connected connection is a closing handshake.
// Always, but for the tests' build of the library, which can have the close
// stop the worker where it stands instead, as that of a connection still
// coming up does, to meet a connection whose end the close tells of.
bool closesWithAHandshake();

} // namespace link_ll_detail

using LinkLlPlainStream = boost::beast::basic_stream<boost::asio::ip::tcp, boost::asio::any_io_executor,
                                                     boost::beast::unlimited_rate_policy>;

// Hands the connect outcome to the caller exactly once. Abandoned before an
// outcome (the worker stopped while connecting) it reports CONNECT_FAILED, so
// the caller never sees a broken promise.
class ConnectOutcome {
public:
    explicit ConnectOutcome(std::promise<MarlekLinkServiceStatusEnum>&& promise);
    ConnectOutcome(ConnectOutcome&& other) noexcept;
    ConnectOutcome& operator=(ConnectOutcome&&) = delete;
    ~ConnectOutcome();

    void set(MarlekLinkServiceStatusEnum outcome);
    bool isSet() const { return delivered; }

private:
    std::promise<MarlekLinkServiceStatusEnum> promise;
    bool delivered = false;
};

// The end of a low-level session's worker thread, and the moment it took up
// the close, as the threads that close the session wait for them.
class LinkLlWorkerEnd {
public:
    using Clock = std::chrono::steady_clock;
    // By the worker thread, as it ends.
    void finish();
    // By the worker thread, as it takes up the close: the handler it was in
    // (a callback, however long) has returned, and the close's limit counts
    // from now.
    void closeTakenUp(Clock::duration limit);
    // The worker thread's body: the context's loops, then finish. A thread
    // that exits the process inside a handler abandons the worker instead.
    void runWorker(boost::asio::io_context& context);
    // ABANDONED: the worker never ends, its thread exits the process inside
    // a handler (a callback that calls std::exit); nothing of the connection
    // may be joined or freed, the exiting thread being inside it. Only the
    // threads that the exit joins, and the exiting one, are told so: any
    // other goes on waiting, as it would for a handler that never returns.
    enum class Wait { ENDED, TIMED_OUT, INTERRUPTED, ABANDONED };
    // Until the worker has ended or the deadline has passed (none without
    // one); when interruptible, also until the calling thread's
    // interruptible waits end (InterruptibleWaits), a child made by fork
    // meanwhile included.
    Wait awaitUntil(std::optional<Clock::time_point> deadline, bool interruptible);
    // As awaitUntil, up to the close's limit (the one given to
    // closeTakenUp) once the worker has taken the close up: until then, for
    // as long as the handler it is in runs.
    Wait awaitClose(Clock::duration limit, bool interruptible);
    // Until the worker has taken the close up or ended: no handler of the
    // connection runs any more, but for the report of its end.
    Wait awaitTakenUp(bool interruptible);

private:
    // Until ready(), under the lock; also until the worker is abandoned,
    // where that ends the calling thread's waits
    // (UnfinishedAtExit::stopsWaitingForGivenUp).
    template <typename Ready>
    Wait awaitLocked(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline,
                     bool interruptible, Ready ready);
    template <typename Ready>
    Wait awaitLockedUntilReady(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline,
                               bool interruptible, Ready ready);
    Wait awaitTakenUpLocked(std::unique_lock<std::mutex>& lock, bool interruptible);
    // By the exit, on the worker thread itself (UnfinishedAtExit).
    void abandon();

    std::mutex mutex;
    std::condition_variable_any changed;
    bool done = false;
    bool abandoned = false;
    std::optional<Clock::time_point> closeLimit;
    // Threads waiting for the close to be taken up, whom closeTakenUp wakes.
    unsigned takenUpAwaited = 0;
};

// One WebSocket connection over Stream (plain TCP or TLS over TCP). All I/O,
// both receive handlers and the status callback run on the one worker thread.
template <typename Stream>
class LinkLlSession : public AbstractLinkLlSession {
public:
    using WebSocket = boost::beast::websocket::stream<Stream>;

    LinkLlSession(std::string_view host, std::string_view port, unsigned flags, std::string_view user,
                  std::string_view password);
    ~LinkLlSession() override;

    std::future<MarlekLinkServiceStatusEnum> asyncConnect() override;
    MarlekLinkServiceStatusEnum connect() override;
    bool close(bool interruptible) override;
    void stopAwaitingCloseAnswer() override;
    std::shared_ptr<LinkLlWorkerEnd> workerProgress() override;
    bool send(const std::string& message) override;
    bool send(const std::string& message, std::function<bool()> stillWanted) override;
    void setReceiveHandler(const std::function<void(std::string&&)>& handler) override;
    void setReceiveBinaryHandler(const std::function<void(std::string&&)>& handler) override;
    MarlekLinkConnectionStatusEnum getConnectionStatus() const override;
    bool hasConnected() const override;
    void setConnectionStatusCallback(
        const std::function<void(MarlekLinkConnectionStatusEnum)>& callback) override;
    AbstractLinkLlSslImpl* getSsl() override;

    virtual boost::asio::awaitable<void> openConnection(ConnectOutcome outcome);

private:
    using SendQueue =
        boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::string,
                                                           std::function<bool()>)>;

    static constexpr std::size_t sendQueueCapacity = 1024;
    static constexpr int silentWaitsBeforePing = 5;
    static constexpr std::chrono::milliseconds closeAnswerCheckInterval{20};
    static constexpr std::chrono::milliseconds peerCloseGrace{500};
    // What a close whose answer is not awaited gets once the worker is free:
    // a workstation that answers at once completes the closing handshake,
    // one that does not (hung, or its cable pulled) is cut off.
    static constexpr std::chrono::milliseconds unawaitedCloseLimit{250};

    static std::unique_ptr<LinkLlSslImpl> makeSslImpl(unsigned& flags);
    std::unique_ptr<WebSocket> createWebsocket();
    bool setupTlsStuff();
    boost::asio::awaitable<boost::system::error_code> asyncTlsHandshake();

    boost::asio::awaitable<MarlekLinkServiceStatusEnum> runConnectSequence();
    boost::asio::awaitable<void> websocketService();
    boost::asio::awaitable<void> receiveService();
    boost::asio::awaitable<void> sendService();
    boost::asio::awaitable<void> heartBeatService();
    boost::asio::awaitable<void> cutWhenThePeerHoldsOn();
    void startPing();
    // The close, once: the send queue closed, the close frame's turn posted.
    void beginClose();
    // False when the calling thread's interruptible waits ended first.
    bool waitForWorker(bool interruptible);
    void cutConnection();
    // On the worker, once the close has begun and its answer is no longer
    // awaited.
    void cutUnawaitedCloseSoon();
    // How long the close may take from the moment the worker takes it up.
    std::chrono::steady_clock::duration closingLimit() const;

    void updateConnectionStatus(MarlekLinkConnectionStatusEnum status);
    void closeSendQueue();
    void closeStream();

    std::unique_ptr<std::thread> workerThread;
    // Made with the session, so that other threads may read it
    // (workerProgress) from the moment the owner has the session, before
    // any connect: a let-go waits on it for a worker still to start, which
    // the close, with or without one, ends. Replaced, under closeMutex, only
    // by a connect after a close.
    std::shared_ptr<LinkLlWorkerEnd> workerEnd = std::make_shared<LinkLlWorkerEnd>();
    // By a connect or a close: a worker's end is of one worker.
    bool workerEndUsed = false;
    // Of the close begun, for the callers' threads.
    bool closeBegun = false;
    // Cleared once for good (stopAwaitingCloseAnswer). The context's
    // pointer is guarded by closeMutex against that call's post, and so is
    // workerEnd against workerProgress.
    std::atomic<bool> closeAnswerAwaited{true};
    std::mutex closeMutex;
    std::unique_ptr<boost::asio::steady_timer> heartbeatTimer;
    std::unique_ptr<boost::asio::steady_timer> unawaitedCloseTimer;
    std::unique_ptr<boost::asio::cancellation_signal> readCancellation;
    std::unique_ptr<boost::asio::cancellation_signal> closeCancellation;
    std::unique_ptr<boost::asio::io_context> ioContext;
    std::mutex sendQueueMutex; // guards the pointer, not the thread-safe queue
    std::unique_ptr<SendQueue> sendQueue;
    std::unique_ptr<LinkLlSslImpl> ssl;
    std::unique_ptr<NameResolution> resolution;
    std::unique_ptr<WebSocket> websocket;
    std::function<void(std::string&&)> receiveHandler;
    std::function<void(std::string&&)> receiveBinaryHandler;
    // The one state that both the status and hasConnected are read from,
    // so that neither can be seen without the other.
    enum class Phase : std::uint8_t { unconnected, connected, ended };
    std::atomic<Phase> phase{Phase::unconnected};
    mutable std::mutex statusCallbackMutex;
    std::function<void(MarlekLinkConnectionStatusEnum)> statusCallback;
    std::string websocketTarget = "/default";
    int heartbeatCounter = 0;

    // Worker-thread state of the running connection.
    LinkLlSessionTiming timing;
    bool stopping = false;       // disconnect asked the heartbeat to end
    bool receiveEnded = false;   // the receive loop has returned
    bool pingInFlight = false;   // a ping is being written
    bool awaitingAnswer = false; // the last ping saw neither a pong nor a message yet
};

extern template class LinkLlSession<LinkLlPlainStream>;
using LinkLlSessionPlain = LinkLlSession<LinkLlPlainStream>;
