// The analyze and analyze-diff exchanges: one detached worker per request, one result over
// its channel.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "ai_analyzer/analysis_types.h"
#include "ai_analyzer/service_settings.h"
#include "utils/channel.h"

inline constexpr std::chrono::milliseconds ANALYSIS_TIMEOUT{45'000};

// The answer's text, read strictly: an object with the string members "text" and "model"
// (others skipped, none repeated) or an array of exactly those two strings, with nothing but
// white space around it. The error names the fault with its line and column.
std::expected<ServerResponse, std::string> parse_server_response(std::string_view body);

// The body as quoted in a parse error: whole up to 200 bytes, else its longest prefix of at
// most 200 bytes that ends on a character boundary.
std::string_view body_excerpt(std::string_view body);

// Thread bodies: one exchange, then one result sent (dropped quietly when the receiver is
// gone). Without a connection they use the installation's settings; when the service is not
// configured the result is the failure text and nothing is sent over the network.
void analyze_worker(AnalyzeRequest request, Sender<AnalysisResult> tx);
void analyze_worker(AnalyzeRequest request, Sender<AnalysisResult> tx,
                    const ServiceConnection& connection);
void analyze_diff_worker(AnalyzeDiffRequest request, Sender<AnalysisResult> tx);
void analyze_diff_worker(AnalyzeDiffRequest request, Sender<AnalysisResult> tx,
                         const ServiceConnection& connection);

// Starts the worker on a detached thread and returns at once with the receiving end. The
// caller keeps it in its state slot and sets BUSY_FLAG. UI thread.
Receiver<AnalysisResult> spawn_analysis_request(AnalyzeRequest request);
Receiver<AnalysisResult> spawn_analysis_request(AnalyzeRequest request,
                                                ServiceConnection connection);
Receiver<AnalysisResult> spawn_analysis_diff_request(AnalyzeDiffRequest request);
Receiver<AnalysisResult> spawn_analysis_diff_request(AnalyzeDiffRequest request,
                                                     ServiceConnection connection);
