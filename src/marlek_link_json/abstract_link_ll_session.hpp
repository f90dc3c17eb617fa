#pragma once

#include "marlek_link_json/link_ll_session_status.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

class AbstractLinkLlSslImpl;
class LinkLlWorkerEnd;

// One WebSocket connection to the workstation, plain or TLS, as its owner
// (the JSON session) sees it. Expected calling order: install the handlers and
// the status callback, set the connection time-out, configure the TLS object
// (getSsl), asyncConnect once, send while connected, disconnect once.
class AbstractLinkLlSession {
public:
    AbstractLinkLlSession(std::string_view host, std::string_view port, unsigned flags,
                          std::string_view authorizationHeader);
    virtual ~AbstractLinkLlSession();

    AbstractLinkLlSession(const AbstractLinkLlSession&) = delete;
    AbstractLinkLlSession& operator=(const AbstractLinkLlSession&) = delete;

    // Starts the worker thread and the connect sequence; the future carries
    // the outcome. Once it reads OK the status already reads CONNECTED.
    virtual std::future<MarlekLinkServiceStatusEnum> asyncConnect() = 0;
    virtual MarlekLinkServiceStatusEnum connect() = 0;
    // Closes the connection (close code 1000 after the queued messages) and
    // joins the worker thread, within the closing-handshake limit (30 s)
    // counted from the return of the handler that runs. Harmless without a
    // preceding connect; must not be called from a handler or the status
    // callback: the handlers run on the worker, and so does the status
    // callback, but for the DISCONNECTED that a close reports on its own
    // thread when the worker was stopped mid-connect or past the limit.
    void disconnect() { static_cast<void>(close(false)); }
    // As disconnect; when interruptible, the calling thread's wait for the
    // worker ends when its interruptible waits end (InterruptibleWaits):
    // false then, with the close going on on the worker, and a later
    // disconnect waits for the rest within the same limit. Also false, at
    // once, whether interruptible or not, once the worker's thread exits
    // the process inside a handler (LinkLlWorkerEnd::Wait::ABANDONED): the
    // session must then never be destroyed.
    virtual bool close(bool interruptible) = 0;
    // For a process that is ending, which will read no answer: the close,
    // also one under way, still writes what is queued and the close frame
    // once the handlers have returned, but gives them and the workstation's
    // answer only a moment before it cuts the connection, instead of the
    // closing-handshake limit. Any thread, as long as the object lives.
    virtual void stopAwaitingCloseAnswer() = 0;
    // The worker's progress through the close, shared with the threads that
    // wait for it, any thread, from the session's making on: a worker still
    // to start included, and none at all, which the close tells. Null for
    // sessions whose handlers run on no worker of their own.
    virtual std::shared_ptr<LinkLlWorkerEnd> workerProgress() { return nullptr; }
    // Queues one text message without waiting. False when the queue is full
    // (1024 messages), closed, or there is no connection attempt.
    virtual bool send(const std::string& message) = 0;
    // The same for a message that can be withdrawn until it is written:
    // stillWanted, called on the worker thread when its turn comes, drops
    // it by answering false.
    virtual bool send(const std::string& message, std::function<bool()> stillWanted) = 0;
    virtual void setReceiveHandler(const std::function<void(std::string&&)>& handler) = 0;
    virtual void setReceiveBinaryHandler(const std::function<void(std::string&&)>& handler) = 0;
    virtual MarlekLinkConnectionStatusEnum getConnectionStatus() const = 0;
    // True from the moment the status reads CONNECTED, and still after the
    // connection has ended: whether a message that send refuses belongs to a
    // connection that is lost, or to one that never came up.
    virtual bool hasConnected() const = 0;
    virtual void setConnectionStatusCallback(
        const std::function<void(MarlekLinkConnectionStatusEnum)>& callback) = 0;
    // The TLS object, or null for a plain session.
    virtual AbstractLinkLlSslImpl* getSsl() = 0;

    const std::string& getHost() const { return host; }
    const std::string& getPort() const { return port; }
    unsigned getFlags() const { return flags; }
    const std::string& getAuthorizationHeader() const { return authorizationHeader; }

    // "Basic " + base64(user ":" password), or empty when both are empty.
    static std::string makeWwwAuthHeader(std::string_view user, std::string_view password);

    // Bounds name resolution, the TCP connect and the TLS handshake, each.
    // The owner writes its own value here before every connect.
    std::chrono::milliseconds connectionTimeout{1500};

protected:
    unsigned flags;
    std::string host;
    std::string port;
    std::string authorizationHeader;
};
