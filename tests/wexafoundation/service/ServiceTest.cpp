#include <future>
#include <latch>
#include <thread>

#include "wexafoundation/collections/List.h"
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/io/NamedPipe.h"
#include "wexafoundation/service/NCException.h"
#include "wexafoundation/service/Protocol.h"
#include "wexafoundation/service/Service.h"
#include "wexafoundation/values/Null.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation::ncomm {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::StartsWith;

IWexaList* response(int kind, IWexaType* body) {
    return IWexaList::ListWithArgs(IWexaNumber::Int(kind), body);
}

IWexaList* progress(IWexaType* value, IWexaString* task = nullptr) {
    return response(2, IWexaMap::MapWithArgs(Literal("progress"), value, Literal("taskname"), task));
}

// The serving end. It sends the values that the parameter "reply" lists, or else the parameters as the result. The
// call "wait" is answered only when the gate has been opened.
class Peer {
public:
    explicit Peer(IWexaString* path)
        : m_server(IWexaPipeServer::StreamServer(path)), m_acceptor([this] { accept(); }) {}
    ~Peer() { m_server->Close(); }

    // Returns when every client has closed its connection.
    void finish() {
        m_server->Close();
        m_acceptor.join();
    }

    void awaitRequests(int count) const {
        while (requests < count)
            std::this_thread::sleep_for(1ms);
    }

    std::atomic<int> connections = 0;
    std::atomic<int> requests = 0;
    std::atomic<int> farewells = 0;
    std::latch gate{1};

private:
    void accept() {
        const ScopedPool pool;
        std::vector<std::jthread> threads;
        try {
            while (true)
                threads.emplace_back(&Peer::serve, this, m_server->Accept());
        } catch (const WexaSysError&) {
        }
    }

    void serve(IWexaNamedPipe* channel) try {
        const ScopedPool pool;
        ++connections;
        auto* serializer = NCUtils::Open(channel);
        while (auto* request = dynamic_cast<IWexaList*>(serializer->Deserialize()))
            answer(*serializer, *request);
        ++farewells;
    } catch (const WexaException&) {
        channel->Close();
    }

    void answer(IWexaSerializer& serializer, const IWexaList& request) {
        ++requests;
        if (request.Get(0)->Equals(Literal("wait")))
            gate.wait();
        auto* parameters = WexaCast<IWexaMap>(request.Get(1));
        auto* reply = dynamic_cast<IWexaList*>(parameters->Get(Literal("reply")));
        if (!reply)
            reply = IWexaList::ListWithArgs(response(0, parameters));
        for (int i = 0; i < reply->Count(); ++i)
            serializer.Serialize(reply->Get(i));
        serializer.Flush();
    }

    WexaRef<IWexaPipeServer> m_server;
    std::jthread m_acceptor;
};

class Listener : public INCListener {
public:
    void ProgressChanged(INCRequest*, IWexaString* task, double value) override {
        if (value < 0)
            WexaAbort::Throw("given up");
        reports.emplace_back(task ? task->ToStdString() : "(null)", value);
    }

    std::vector<std::pair<std::string, double>> reports;
};

class ServiceTest : public ChannelTest {
protected:
    ~ServiceTest() override { service->Dispose(true); }

    static INCService* serviceOf(int maxConnections, int maxRequests) {
        return INCService::Service(INCChannelFactory::PipeFactory(stringAt("/socket")), maxConnections, maxRequests);
    }

    INCResult* executeWithReply(auto*... values) {
        return service->Execute(
            INCRequest::Request(Literal("call"), Literal("reply"), IWexaList::ListWithArgs(values...)), listener);
    }

    std::string echo(const std::string& word) {
        const auto* result = service->Execute(INCRequest::Request(Literal("echo"), Literal("word"), string(word)));
        return textOf(result->Results()->Get(Literal("word")));
    }

    std::future<std::string> startWaitingRequest() {
        return std::async(std::launch::async, [this] {
            const ScopedPool pool;
            return failureOf([&] { service->Execute(INCRequest::Request(Literal("wait"))); });
        });
    }

    Peer peer{stringAt("/socket")};
    INCService* service = serviceOf(4, 0);
    Listener listener;
};

TEST_F(ServiceTest, ReportsProgressAndThenTheResult) {
    auto* results = IWexaMap::MapWithArgs(Literal("results"), IWexaNumber::Int(-3));
    const auto* result = executeWithReply(progress(IWexaNumber::Double(0.5), Literal("copy")),
                                          progress(IWexaNumber::Int(1)), response(0, results));
    EXPECT_THAT(listener.reports, ElementsAre(std::pair{"copy", 0.5}, std::pair{"(null)", 1.0}));
    EXPECT_THAT(textOf(result), testing::EndsWith("> { call = call, results = " + textOf(result->Results()) + " }"));
    EXPECT_TRUE(result->Results()->Equals(results));
    // The peer, this process, greeted the connection with the map that names it.
    EXPECT_TRUE(result->PeerInfo()->Equals(NCUtils::HandshakeInfo()));
}

TEST_F(ServiceTest, CarriesTensOfMegabytesBothWays) {
    const std::string word = std::string(30'000'000, 'x') + "\u00E9";  // NOLINT(bugprone-string-constructor)
    EXPECT_TRUE(echo(word) == word);
}

TEST_F(ServiceTest, AnErrorResponseKeepsTheConnection) {
    const std::tuple<IWexaType*, std::string, std::string> cases[] = {
        {IWexaMap::MapWithArgs(Literal("errReason"), Literal("kFull"), Literal("errWhy"), Literal("100%s")), "kFull",
         "100%s"},
        {IWexaMutableMap::Map(0), "kUnknown", ""},
        {IWexaNull::Null(), "kUnknown", ""},
    };
    for (const auto& [body, reasonCode, why] : cases) {
        try {
            executeWithReply(response(1, body));
            ADD_FAILURE();
        } catch (const NCException& error) {
            EXPECT_EQ(textOf(error.ReasonCode()), reasonCode);
            EXPECT_EQ(textOf(error.What()), why);
        }
    }
    EXPECT_EQ(peer.connections, 1);
}

TEST_F(ServiceTest, WhatIsLeftOfAnAnswerNeverReachesTheNextRequest) {
    auto* empty = IWexaMutableMap::Map(0);
    const std::pair<IWexaType*, std::string> cases[] = {
        {Literal("text"), "WexaException: Bad response (Cannot cast"},
        {IWexaList::ListWithArgs(Literal("0"), empty), "WexaException: Bad response (Cannot cast"},
        {response(0, Literal("text")), "WexaException: Bad response (Cannot cast"},
        {response(2, empty), "WexaException: Bad response (Cannot cast <(null)>"},
        {response(3, empty), "WexaException: Unknown response format: "},
        {IWexaList::ListWithArgs(IWexaNumber::Zero()), "WexaOutOfRange"},
        {progress(IWexaNumber::Int(-1)), "WexaAbort: given up"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(failureOf([&] { executeWithReply(c.first, response(0, empty)); }), StartsWith(c.second));
        EXPECT_EQ(echo("next"), "next");
    }
}

TEST_F(ServiceTest, HalfARequestIsNotCompletedByTheClosingMarker) {
    EXPECT_THROW(service->Execute(INCRequest::Request(Literal("call"), Literal("key"), service)), WexaIllegalArgument);
    peer.finish();
    EXPECT_EQ(peer.requests, 0);
}

TEST_F(ServiceTest, ATimeOutHoldsForOneRequestAndCostsItsConnection) {
    auto* request = INCRequest::Request(Literal("wait"));
    request->Timeout(0.02);
    EXPECT_EQ(failureOf([&] { service->Execute(request); }), "WexaTimeOut: Pipe operation timed out");
    peer.gate.count_down();
    EXPECT_EQ(echo("next"), "next");
    EXPECT_EQ(peer.connections, 2);
}

TEST_F(ServiceTest, APeerThatNeverGreetsIsWaitedForNoLongerThanTheRequest) {
    const WexaRef<IWexaPipeServer> mute(IWexaPipeServer::StreamServer(stringAt("/mute")));
    const WexaRef<INCService> toMute(INCService::Service(INCChannelFactory::PipeFactory(stringAt("/mute")), 1, 0));
    auto* request = INCRequest::Request(Literal("call"));
    request->Timeout(0.3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { toMute->Execute(request); }), "WexaTimeOut: Pipe operation timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(ServiceTest, AConnectionServesItsNumberOfRequestsAndTakesLeave) {
    service = serviceOf(4, 2);
    for (int i = 0; i < 5; ++i)
        echo("word");
    service->Dispose(false);
    peer.finish();
    EXPECT_EQ(peer.connections, 3);
    EXPECT_EQ(peer.farewells, 3);
    EXPECT_FALSE(service->IsValid());
    EXPECT_EQ(failureOf([&] { echo("word"); }), "WexaIllegalState: NCService already disposed.");
}

TEST_F(ServiceTest, CallersBeyondTheLimitWaitForAConnection) {
    std::array<std::future<std::string>, 6> callers;
    std::ranges::generate(callers, [&] { return startWaitingRequest(); });
    peer.awaitRequests(4);
    std::this_thread::sleep_for(20ms);
    peer.gate.count_down();
    for (auto& caller : callers)
        EXPECT_EQ(caller.get(), "no failure");
    EXPECT_EQ(peer.connections, 4);
}

TEST_F(ServiceTest, DisposalWaitsForARequestInFlight) {
    auto caller = startWaitingRequest();
    peer.awaitRequests(1);
    const auto disposal = std::async(std::launch::async, [&] { service->Dispose(false); });
    EXPECT_EQ(disposal.wait_for(50ms), std::future_status::timeout);
    peer.gate.count_down();
    EXPECT_EQ(caller.get(), "no failure");
}

TEST_F(ServiceTest, ForcedDisposalFailsARequestInFlight) {
    auto caller = startWaitingRequest();
    peer.awaitRequests(1);
    service->Dispose(true);
    EXPECT_EQ(caller.get(), "WexaEndOfFile: <End Of File>");
    peer.gate.count_down();
}

TEST_F(ServiceTest, AFailedOpeningTakesNoPlaceInThePool) {
    service = INCService::Service(INCChannelFactory::PipeFactory(stringAt("/later")), 1, 0);
    EXPECT_THROW(echo("word"), WexaFileNotFound);
    const Peer later(stringAt("/later"));
    EXPECT_EQ(echo("word"), "word");
    service->Dispose(false);
}

TEST_F(ServiceTest, AServiceOverOneChannelEndsWithIt) {
    service = INCService::Service(INCChannelFactory::PipeFactory(stringAt("/socket"))->Connect(false));
    EXPECT_EQ(echo("word"), "word");
    EXPECT_THROW(executeWithReply(Literal("garbage")), WexaException);
    EXPECT_THAT(failureOf([&] { echo("word"); }),
                StartsWith("WexaIllegalState: SingletonFactory already connected (stream: "));
}

TEST_F(ServiceTest, RefusesLimitsThatMakeNoSense) {
    EXPECT_EQ(failureOf([] { serviceOf(0, 0); }), "WexaIllegalArgument: maxConnections <= 0");
    EXPECT_EQ(failureOf([] { serviceOf(1, -1); }), "WexaIllegalArgument: maxRequests < 0");
}

}  // namespace
}  // namespace wexafoundation::ncomm
