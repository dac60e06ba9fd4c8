#pragma once
// A JSON value held behind a pointer and copied by value, so that a header holding one needs
// only nlohmann's forward declarations. Never empty: a default box holds an empty object.
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace velmor::platform {

class JsonBox {
public:
    JsonBox();
    JsonBox(nlohmann::json value);
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other);
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    JsonBox& operator=(nlohmann::json value);
    ~JsonBox();

    nlohmann::json& operator*() { return *m_Value; }
    const nlohmann::json& operator*() const { return *m_Value; }
    nlohmann::json* operator->() { return m_Value.get(); }
    const nlohmann::json* operator->() const { return m_Value.get(); }

private:
    std::unique_ptr<nlohmann::json> m_Value;
};

} // namespace velmor::platform
