#pragma once
// A fixture for the HTTP transfer tests: an application on the fixed clock, a component to run
// transfers on, and a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <string>

#include "host/network/HttpRequests.h"
#include "support/AppFixture.h"
#include "support/HttpTestServer.h"

namespace velmor::test {

class HttpTest : public AppTest {
protected:
    HttpTestServer server;
    platform::Component* host = nullptr;

    void SetUp() override {
        MakeApp();
        host = scene().CreateObject("transfers")->AddComponent<platform::Component>();
    }
    void TearDown() override {
        app.reset(); // closes the client's connections first
        server.Stop();
    }

    double Now() { return engine().Time().Time(); }

    // Steps frames until `done` holds, waiting for HTTP activity between frames (bounded in
    // wall time). Use it while the test waits for bytes on the wire.
    bool StepWithIo(const std::function<bool()>& done, double realSeconds = 5) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            HttpRequests::Driver().WaitForActivity(20);
            engine().Step();
        }
        return true;
    }
    // Steps frames without waiting until `done` holds, at most `maxFrames`.
    bool StepFrames(const std::function<bool()>& done, int64_t maxFrames) { return engine().StepUntil(done, maxFrames); }

    // An independent MD5 of `bytes`, as raw bytes.
    static std::string Md5Raw(const std::string& bytes) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
        return std::string(reinterpret_cast<char*>(digest), n);
    }
};

} // namespace velmor::test
