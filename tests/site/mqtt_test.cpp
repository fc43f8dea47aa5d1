// The MQTT output against a real Mosquitto broker: what a subscriber such as
// Home Assistant receives, when the service dies and when the broker restarts.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "mqtt_broker.h"
#include "mqtt_output.h"
#include "mqtt_payloads.h"
#include "sim/simulator.h"
#include "simulated_meter.h"
#include "support/child_process.h"

namespace tandrel_site::testing {
namespace {

using json = nlohmann::json;
using namespace tandrel::testing;

void no_log(int, const std::string&) {}

TEST(Mqtt, DiscoveryAndStateCarryTheSimulatorsValues) {
    tandrel_sim::Simulator sim(tandrel_sim::Model::EM235, tandrel_sim::SimOptions::deterministic());
    sim.start();
    std::string live;
    MeterState meter = simulated_meter_state("Boiler room <main>", sim.port(), &live);
    MosquittoBroker broker;
    MqttRecorder recorder(broker.port());
    MqttOutput output(parse_mqtt_url(broker.url()), no_log);
    output.site_changed({meter});
    output.meter_changed(meter);

    json state = json::parse(recorder.wait("tandrel/em235_23501178/state").payload);
    EXPECT_EQ(recorder.wait("tandrel/em235_23501178/availability").payload, "online");
    EXPECT_EQ(recorder.wait("tandrel/status").payload, "online");
    std::map<std::string, json> configs;
    for (const auto& record : recorder.latest("homeassistant/sensor/em235_23501178/+/config"))
        configs[record.topic] = json::parse(record.payload);
    ASSERT_EQ(configs.size(), meter.readings.size());
    json expected = json::parse(std::ifstream(TANDREL_TEST_DATA_DIR "/site/mqtt/discovery.json"));
    for (const auto& [topic, config] : expected.items())
        EXPECT_EQ(json::diff(config, configs[topic]), json::array()) << topic;
    // Each sensor, read as Home Assistant reads it, finds the library's value.
    std::map<std::string, double> values;
    json document = json::parse(live);
    for (const auto& reading : document["readings"]) values[reading["name"]] = reading["value"];
    for (const auto& [topic, config] : configs) {
        std::string key = config["value_template"];
        key = key.substr(key.find("['") + 2, key.find("']") - key.find("['") - 2);
        EXPECT_EQ(state.at(key).get<double>(), values.at(config["name"])) << topic;
    }
}

TEST(Mqtt, LastWillAfterKillAndNoPasswordPrinted) {
    const std::string secret = "pw-7f3e-never-shown";
    MosquittoBroker broker({"tandrel", secret});
    MqttRecorder recorder(broker.port(), {"tandrel", secret});
    TempDir dir;
    std::ofstream(dir.file("wrong")) << "not-" << secret << "\n";
    std::vector<std::string> user = {"TANDREL_MQTT_USERNAME=tandrel"};
    pid_t refused = spawn({TANDREL_MQTT_RUNNER, broker.url(), dir.file("wrong")},
                          dir.file("refused.log"), {}, true, user);
    user.push_back("TANDREL_MQTT_PASSWORD=" + secret);
    pid_t runner = spawn({TANDREL_MQTT_RUNNER, broker.url()}, dir.file("runner.log"), {}, true, user);
    EXPECT_EQ(recorder.wait("tandrel/status").payload, "online");
    recorder.wait("homeassistant/sensor/em133_1234/v1/config");
    size_t before = recorder.count();
    stop_process(runner, SIGKILL, 1);
    EXPECT_EQ(recorder.wait("tandrel/status", before).payload, "offline");

    for (int i = 0; i < 100 && file_text(dir.file("refused.log")).empty(); ++i) usleep(100000);
    stop_process(refused, SIGKILL, 1);
    EXPECT_NE(file_text(dir.file("refused.log")).find("not authorised"), std::string::npos);
    for (const std::string& out : {file_text(dir.file("refused.log")),
                                   file_text(dir.file("runner.log")), broker.log()})
        EXPECT_EQ(out.find(secret), std::string::npos) << out;
}

TEST(Mqtt, RepublishedAfterBrokerRestartAndWithdrawnWithTheMeter) {
    MosquittoBroker broker;
    MqttRecorder recorder(broker.port());
    MqttOutput output(parse_mqtt_url(broker.url()), no_log);
    MeterState meter;
    meter.name = "m";
    meter.serial = "77";
    meter.model = "EM133";
    meter.up = true;
    meter.readings = {{5888, "kWh import", "kWh", 12.5, "12.5"}};
    output.meter_changed(meter);
    const std::string config = "homeassistant/sensor/em133_77/kwh_import/config";
    recorder.wait(config);
    broker.stop();
    size_t before = recorder.count();
    broker.start();  // with nothing retained
    EXPECT_EQ(recorder.wait("tandrel/status", before).payload, "online");
    EXPECT_EQ(json::parse(recorder.wait(config, before).payload)["state_topic"], "tandrel/em133_77/state");
    EXPECT_EQ(recorder.wait("tandrel/em133_77/availability", before).payload, "online");

    meter.up = false;
    output.meter_changed(meter);
    EXPECT_EQ(recorder.wait("tandrel/em133_77/availability", before,
                            [](const MqttRecord& r) { return r.payload != "online"; }).payload,
              "offline");
    output.site_changed({});
    EXPECT_EQ(recorder.wait(config, before,
                            [](const MqttRecord& r) { return r.payload.empty(); }).payload,
              "");
}

struct UrlCase {
    const char* url;
    const char* host;
    int port;
    bool tls;
    const char* user;
    const char* error;  // part of the message, or nullptr
};

TEST(MqttOptions, Urls) {
    const UrlCase cases[] = {
        {"mqtt://broker.lan", "broker.lan", 1883, false, "", nullptr},
        {"mqtts://[::1]:8884/", "::1", 8884, true, "", nullptr},
        {"mqtts://ha@127.0.0.1", "127.0.0.1", 8883, true, "ha", nullptr},
        {"mqtt://ha:topsecret@127.0.0.1", "", 0, false, "", "must not hold a password"},
        {"http://127.0.0.1", "", 0, false, "", "mqtt://HOST"},
        {"mqtt://127.0.0.1:0", "", 0, false, "", "bad port"},
        {"mqtt://127.0.0.1/x", "", 0, false, "", "unexpected path"},
    };
    for (const auto& c : cases) {
        try {
            MqttOptions o = parse_mqtt_url(c.url);
            EXPECT_EQ(c.error, nullptr) << c.url;
            EXPECT_EQ(o.host + ":" + std::to_string(o.port) + (o.tls ? " tls " : " ") + o.username,
                      c.host + (":" + std::to_string(c.port)) + (c.tls ? " tls " : " ") + c.user);
        } catch (const InputError& e) {
            ASSERT_NE(c.error, nullptr) << c.url << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos);
        }
    }
}

TEST(MqttOptions, LoginFromFileOrEnvironment) {
    std::map<std::string, const char*> variables = {{MQTT_USERNAME_VARIABLE, "env-user"},
                                                    {MQTT_PASSWORD_VARIABLE, "env-pw"}};
    Environment environment = [&](const char* name) { return variables[name]; };
    TempDir dir;
    std::ofstream(dir.file("pw")) << "file-pw\r\nsecond line\n";
    MqttOptions from_file = parse_mqtt_url("mqtt://url-user@h");
    read_mqtt_login(from_file, dir.file("pw"), environment);
    EXPECT_EQ(from_file.username + "/" + from_file.password, "url-user/file-pw");
    MqttOptions from_environment = parse_mqtt_url("mqtt://h");
    read_mqtt_login(from_environment, "", environment);
    EXPECT_EQ(from_environment.username + "/" + from_environment.password, "env-user/env-pw");
    variables.erase(MQTT_USERNAME_VARIABLE);
    MqttOptions no_user = parse_mqtt_url("mqtt://h");
    EXPECT_THROW(read_mqtt_login(no_user, "", environment), InputError);
    EXPECT_THROW(read_mqtt_login(no_user, dir.file("missing"), environment), InputError);
}

TEST(MqttPayloads, ReadingKeysStayUnique) {
    EXPECT_EQ(reading_keys({{1, "V1", "V", 0, "0"}, {2, "v1", "V", 0, "0"}, {3, "--", "", 0, "0"}}),
              (std::vector<std::string>{"v1", "v1_2", "point_3"}));
}

}  // namespace
}  // namespace tandrel_site::testing
