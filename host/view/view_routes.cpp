#include "view/view_routes.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>

#include "diagnostics/diagnostics_format.h"
#include "core/host_error.h"
#include "core/terminal_text.h"
#include "formats/mesh_export.h"
#include "mesh/model_size.h"
#include "view/view_examples.h"
#include "view/view_page.h"
#include "view/view_safety.h"

namespace {

using json = nlohmann::json;

// How long an idle event stream waits before a comment line, which lets a
// stream whose page has gone find out and end.
constexpr std::chrono::seconds EventKeepAlive{10};

// Every answer goes out as bytes of a known length, which cpp-httplib sends
// as they are: a body set whole it would compress first when the browser
// accepts it, with brotli at its slowest setting (seconds for three.js, and
// milliseconds on each state, for a connection that never leaves the machine).
void Send(httplib::Response& response, std::string_view bytes, std::string_view type) {
  response.set_content_provider(bytes.size(), std::string(type).c_str(),
                                [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(bytes.data() + offset, length);
                                });
}
void Send(httplib::Response& response, std::string bytes, std::string_view type) {
  auto kept = std::make_shared<const std::string>(std::move(bytes));
  response.set_content_provider(kept->size(), std::string(type).c_str(),
                                [kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(kept->data() + offset, length);
                                });
}

void Refuse(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  Send(response, json{{"error", message}}.dump(), "application/json");
}

// cpp-httplib matches a route as a regular expression: `path` with its dots
// (and any other special character) matched as themselves.
std::string ExactRoute(std::string_view path) {
  std::string pattern;
  for (const char c : path) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// "name.ext" for a Content-Disposition header: quoted ASCII, and the exact
// name percent-encoded for browsers that read filename*.
std::string AttachmentHeader(const std::string& name) {
  std::string plain, encoded;
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool safe = std::isalnum(byte) || c == '.' || c == '-' || c == '_';
    plain += safe ? c : '_';
    if (safe) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 15];
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// The settings file as a download: its bytes, or with no file the built-in
// defaults (setup.h) as a file would hold them.
std::string SettingsText(const ViewSource& source) {
  if (source.SettingsPath) {
    const SettingsFileText text = ReadSettingsFileText(*source.SettingsPath);
    if (text.Exists) return text.Bytes;
  }
  return SettingsFileFor(settings::SetupDefaults, u".");
}

}  // namespace

std::string StateJson(const ViewSnapshot& snapshot, const ViewSource& source) {
  json state{{"version", snapshot.Version},
             {"shapeVersion", snapshot.ShapeVersion},
             {"error", snapshot.Error},
             {"fingerprint", snapshot.Fingerprint},
             {"fileExists", snapshot.FileExists},
             {"settingsPath", source.SettingsPath ? json(*source.SettingsPath) : json(nullptr)},
             {"decimalSeparator", source.DecimalSeparator}};
  const JournalLabels labels = CurrentJournalLabels(source);
  state["undo"] = labels.Undo ? json(*labels.Undo) : json(nullptr);
  state["redo"] = labels.Redo ? json(*labels.Redo) : json(nullptr);
  // The shape's part is made once per generation; spliced in as it is.
  std::string text = state.dump();
  text.pop_back();
  text += ",\"shape\":";
  text += snapshot.Shape ? snapshot.Shape->InfoJson : std::string("null");
  text += '}';
  return text;
}

void AddViewRoutes(httplib::Server& server, ViewSource& source, const ViewAccess& access) {
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
  server.set_pre_routing_handler([access](const httplib::Request& request, httplib::Response& response) {
    // The token as a header where the page can set one (its fetches), else
    // as the parameter of its address (modules, event stream, downloads).
    std::optional<std::string> token;
    if (request.has_header("X-View-Token")) {
      token = request.get_header_value("X-View-Token");
    } else if (request.has_param("token")) {
      token = request.get_param_value("token");
    }
    const std::string host = request.get_header_value("Host");
    const std::string origin = request.get_header_value("Origin");
    const std::string length = request.get_header_value("Content-Length");
    const ViewRequest seen{request.method, request.path, host, origin,
                           token ? std::optional<std::string_view>(*token) : std::nullopt, length};
    const ViewRefusal refusal = CheckViewRequest(seen, access.Port, access.Token, access.MaxBody);
    if (refusal == ViewRefusal::None) return httplib::Server::HandlerResponse::Unhandled;
    Refuse(response, RefusalStatus(refusal), RefusalMessage(refusal, access.Port, access.MaxBody));
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    Send(response, FindPageAsset("index.html")->Bytes, ContentTypeFor("index.html"));
  });
  for (const PageAsset& asset : PageAssets()) {
    if (asset.Name == "index.html") continue;
    server.Get(ExactRoute("/page/" + std::string(asset.Name)),
               [&asset](const httplib::Request&, httplib::Response& response) {
                 Send(response, asset.Bytes, ContentTypeFor(asset.Name));
               });
  }
  for (const ThreeModule& module : ThreeModules) {
    server.Get(ExactRoute(module.Route), [&module](const httplib::Request&, httplib::Response& response) {
      const std::optional<std::string_view> bytes = ThreeModuleBytes(module);
      if (!bytes) return Refuse(response, 500, "cannot read " + std::string(module.File) + " (package libjs-three)");
      response.set_header("Cache-Control", "max-age=3600");
      Send(response, *bytes, ContentTypeFor(module.File));
    });
  }

  server.Get("/api/state", [&source](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    Send(response, StateJson(source.State->Current(), source), "application/json");
  });

  auto open_streams = std::make_shared<std::atomic<int>>(0);
  server.Get("/api/events", [&source, open_streams](const httplib::Request&, httplib::Response& response) {
    if (open_streams->fetch_add(1) >= MaxEventStreams) {
      open_streams->fetch_sub(1);
      return Refuse(response, 503,
                    "this view already follows " + std::to_string(MaxEventStreams) + " open pages: close one");
    }
    response.set_header("Cache-Control", "no-store");
    auto sent = std::make_shared<std::uint64_t>(0);  // the version last sent on this stream
    response.set_chunked_content_provider(
        "text/event-stream",
        [&source, sent](std::size_t, httplib::DataSink& sink) {
          std::optional<ViewSnapshot> next =
              *sent == 0 ? std::optional(source.State->Current()) : source.State->WaitForNewer(*sent, EventKeepAlive);
          if (source.State->Stopped()) return false;
          if (!next) return sink.write(": still here\n\n", 14);
          *sent = next->Version;
          const std::string event = "data: " + StateJson(*next, source) + "\n\n";
          return sink.write(event.data(), event.size());
        },
        [open_streams](bool) { open_streams->fetch_sub(1); });  // the stream ended, however
  });

  server.Get(ExactRoute("/api/shape.glb"), [&source](const httplib::Request&, httplib::Response& response) {
    const ViewSnapshot now = source.State->Current();
    if (!now.Shape) return Refuse(response, 404, "no shape yet");
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Shape-Version", std::to_string(now.ShapeVersion));
    // The bytes stay alive with the snapshot's shape while they are sent.
    auto shape = now.Shape;
    response.set_content_provider(shape->Glb.size(), "model/gltf-binary",
                                  [shape](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    return sink.write(shape->Glb.data() + offset, length);
                                  });
  });

  server.Get(R"(/download/([a-z0-9]+))", [&source](const httplib::Request& request, httplib::Response& response) {
    const std::string kind = request.matches[1];
    try {
      if (kind == "ini") {
        response.set_header("Content-Disposition",
                            AttachmentHeader(source.SettingsPath ? ModelName(source.SettingsPath) + ".ini"
                                                                 : std::string("settings.ini")));
        return Send(response, SettingsText(source), "text/plain; charset=utf-8");
      }
      std::optional<ModelSize> size;
      if (request.has_param("size")) {
        try {
          size = ParseModelSize(request.get_param_value("size"));
        } catch (const HostError& error) {
          return Refuse(response, 400, PrintableText(error.what()));
        }
      }
      const ViewSnapshot now = source.State->Current();
      if (!now.Shape) return Refuse(response, 404, "no shape yet");
      const std::shared_ptr<const FileContents> file = ShapeDownload(*now.Shape, kind, source.Printing, size);
      if (file == nullptr) return Refuse(response, 404, "no download \"" + kind + "\"");
      response.set_header("Content-Disposition", AttachmentHeader(file->Path));
      // The bytes stay alive with the file while they are sent.
      response.set_content_provider(file->Bytes.size(), "application/octet-stream",
                                    [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      return sink.write(file->Bytes.data() + offset, length);
                                    });
    } catch (const std::exception& error) {
      Refuse(response, 500, error.what());
    }
  });

  // Whether a size is one the downloads take, as --size reads it: the page
  // asks before it puts the size on its download links.
  server.Get("/api/size", [](const httplib::Request& request, httplib::Response& response) {
    try {
      const ModelSize size = ParseModelSize(request.get_param_value("size"));
      Send(response, json{{"size", size.Text}, {"millimetres", size.Millimetres}}.dump(), "application/json");
    } catch (const HostError& error) {
      Refuse(response, 400, PrintableText(error.what()));
    }
  });

  // The examples to start from: each one's name, first comment and values.
  server.Get("/api/examples", [&source](const httplib::Request&, httplib::Response& response) {
    Send(response, ExamplesJson(source), "application/json");
  });

  // Each change answers with its outcome and the state after it: 200
  // written, 409 the file changed on disk since the page read it (nothing
  // written), 400 a value or an ask refused, with the reason.
  const auto change = [&source](httplib::Response& response, const auto& make) {
    try {
      const SettingWrite outcome = make();
      response.status = outcome == SettingWrite::Written ? 200 : 409;
      Send(response, "{\"outcome\":\"" + std::string(outcome == SettingWrite::Written ? "written" : "conflict") +
                         "\",\"state\":" + StateJson(source.State->Current(), source) + "}",
           "application/json");
    } catch (const EditRefused& refused) {
      Refuse(response, 400, refused.what());
    } catch (const SettingEditError& refused) {
      Refuse(response, 400, refused.what());
    } catch (const std::exception& error) {
      Refuse(response, 500, error.what());
    }
  };
  const auto strings = [](const json& body, std::initializer_list<const char*> names) {
    if (!body.is_object()) return false;
    for (const char* name : names) {
      if (!body.contains(name) || !body[name].is_string()) return false;
    }
    return true;
  };

  server.Post("/api/setting", [&source, change, strings](const httplib::Request& request, httplib::Response& response) {
    const json edit = json::parse(request.body, nullptr, false);
    if (!strings(edit, {"key", "value", "fingerprint"})) {
      return Refuse(response, 400, "expected JSON {\"key\": …, \"value\": …, \"fingerprint\": …} with strings");
    }
    change(response, [&] {
      return EditSetting(source, edit["key"].get<std::string>(), edit["value"].get<std::string>(),
                         edit["fingerprint"].get<std::string>());
    });
  });

  for (const bool undo : {true, false}) {
    server.Post(undo ? "/api/undo" : "/api/redo",
                [&source, change, strings, undo](const httplib::Request& request, httplib::Response& response) {
                  const json ask = json::parse(request.body, nullptr, false);
                  if (!strings(ask, {"fingerprint"})) {
                    return Refuse(response, 400, "expected JSON {\"fingerprint\": …} with a string");
                  }
                  const std::string fingerprint = ask["fingerprint"].get<std::string>();
                  change(response, [&] { return undo ? UndoEdit(source, fingerprint) : RedoEdit(source, fingerprint); });
                });
  }

  server.Post("/api/example", [&source, change, strings](const httplib::Request& request, httplib::Response& response) {
    const json ask = json::parse(request.body, nullptr, false);
    if (!strings(ask, {"name", "fingerprint"})) {
      return Refuse(response, 400, "expected JSON {\"name\": …, \"fingerprint\": …} with strings");
    }
    change(response, [&] {
      return StartFromExample(source, ask["name"].get<std::string>(), ask["fingerprint"].get<std::string>());
    });
  });
}
