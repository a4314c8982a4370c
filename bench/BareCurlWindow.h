// The baseline of the "in flight" benchmarks: `total` transfers over one libcurl multi handle, at
// most `easies.size()` at a time, driven by the calling thread alone. Each easy handle is set up
// by the caller, writes its byte count into `received[k]` and carries k as its private pointer;
// a failed or empty transfer marks the benchmark as failed.
#pragma once

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

inline void runBareCurlWindow(benchmark::State& state, CURLM* multi, const std::vector<CURL*>& easies,
                              std::vector<std::size_t>& received, int total) {
  const int window = static_cast<int>(easies.size());
  for (auto _ : state) {
    int started = 0, done = 0;
    auto add = [&](int k) {
      received[k] = 0;
      curl_multi_add_handle(multi, easies[k]);
      ++started;
    };
    for (int k = 0; k < window && k < total; ++k) add(k);
    while (done < total) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        int k = int(reinterpret_cast<std::intptr_t>(priv));
        if (msg->data.result != CURLE_OK || received[k] == 0) state.SkipWithError("request failed");
        curl_multi_remove_handle(multi, easies[k]);
        ++done;
        if (started < total) add(k);
      }
      if (done < total) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * total);
}

}  // namespace bench
