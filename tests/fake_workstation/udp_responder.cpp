/*
 * Runs a UDP listener with its own io_context on its own thread. Each datagram that arrives is
 * recorded as a probe, together with its sender's address and port, and is answered with every
 * datagram in the current answer list. The answers are sent either from the listener or from a
 * second socket bound to another address. Tests read the probes, wait for a count of them, and
 * replace the answers while the responder runs; mutex guards probes and answers, which both the
 * I/O thread and callers touch. Destruction closes the sockets on the I/O thread and then joins
 * it.
 */
#include "fake_workstation/udp_responder.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace fake_workstation {

namespace asio = boost::asio;
using asio::ip::udp;

struct UdpResponder::Impl {
    asio::io_context context;
    udp::socket listener{context};
    std::optional<udp::socket> answerSocket;
    // buffer and sender are filled by the single pending receive and read in answer before the
    // next receive is queued, so one of each is enough.
    std::array<std::uint8_t, 2048> buffer{};
    udp::endpoint sender;
    std::uint16_t boundPort = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<UdpProbe> probes;
    std::vector<Datagram> answers;

    std::thread thread;

    explicit Impl(UdpResponderOptions options)
        : answers(std::move(options.answers))
    {
        const auto address = asio::ip::make_address_v4(options.listenAddress);
        listener.open(udp::v4());
        // Responders share a port only with the option set on each. Set
        // before a bind that leaves the port to the system, it would let the
        // system pick one that another socket with it already uses, so a
        // responder that picks its port sets it after the bind.
        const asio::socket_base::reuse_address shareable(true);
        if (options.port != 0) {
            listener.set_option(shareable);
        }
        listener.bind(udp::endpoint(address, options.port));
        if (options.port == 0) {
            listener.set_option(shareable);
        }
        boundPort = listener.local_endpoint().port();
        if (!options.answerFromAddress.empty()) {
            answerSocket.emplace(context, udp::v4());
            answerSocket->bind(udp::endpoint(asio::ip::make_address_v4(options.answerFromAddress), 0));
        }
        // The first receive is queued before the thread starts, so run() has work and does not
        // return at once.
        receive();
        thread = std::thread([this] { context.run(); });
    }

    ~Impl()
    {
        // Closing is posted to the I/O thread, which is the only thread that touches the sockets.
        // The pending receive then ends with operation_aborted, nothing new is queued, run() runs
        // out of work and join returns.
        asio::post(context, [this] {
            boost::system::error_code ignored;
            listener.close(ignored);
            if (answerSocket) {
                answerSocket->close(ignored);
            }
        });
        thread.join();
    }

    void receive()
    {
        listener.async_receive_from(asio::buffer(buffer), sender,
                                    [this](const boost::system::error_code& ec, std::size_t size) {
                                        if (ec == asio::error::operation_aborted || !listener.is_open()) {
                                            return;
                                        }
                                        if (!ec) {
                                            answer(size);
                                        }
                                        // Any other error is skipped and receiving goes on.
                                        receive();
                                    });
    }

    void answer(std::size_t size)
    {
        std::vector<Datagram> toSend;
        {
            std::lock_guard lock(mutex);
            probes.push_back(UdpProbe{Datagram(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)),
                                      sender.address().to_string(), sender.port()});
            // The answers are copied under the lock, so a setAnswers call during sending neither
            // races with it nor changes what this probe gets.
            toSend = answers;
        }
        arrived.notify_all();
        // When answerFromAddress was given, answers leave from that address with a port the system
        // picked; otherwise they leave from the listening port.
        auto& from = answerSocket ? *answerSocket : listener;
        for (const auto& datagram : toSend) {
            boost::system::error_code ignored;
            // Send errors are ignored; the probe is already recorded either way.
            from.send_to(asio::buffer(datagram), sender, 0, ignored);
        }
    }
};

UdpResponder::UdpResponder(UdpResponderOptions options)
    : impl(std::make_unique<Impl>(std::move(options)))
{
}

UdpResponder::~UdpResponder() = default;

std::uint16_t UdpResponder::port() const
{
    // Set once in the constructor and never changed, so it is read without the lock.
    return impl->boundPort;
}

std::vector<UdpProbe> UdpResponder::probes() const
{
    std::lock_guard lock(impl->mutex);
    return impl->probes;
}

bool UdpResponder::waitForProbes(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl->mutex);
    return impl->arrived.wait_for(lock, timeout, [&] { return impl->probes.size() >= count; });
}

void UdpResponder::setAnswers(std::vector<Datagram> answers)
{
    std::lock_guard lock(impl->mutex);
    impl->answers = std::move(answers);
}

} // namespace fake_workstation
