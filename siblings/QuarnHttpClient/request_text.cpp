#include "siblings/QuarnHttpClient/request_text.h"

#include "cutil/xml.h"
#include "os/http.h"

namespace http_client {
namespace {

std::string text_at(const XmlNode* document, const char* path) {
    const char* text = cutil_xml_get(document, "%s", path);
    return text != nullptr ? text : std::string();
}

void append_encoded(const std::string& text, std::string* out) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '*';
        if (plain) {
            *out += c;
        } else if (byte == ' ') {
            *out += '+';
        } else {
            *out += '%';
            *out += kHex[byte >> 4];
            *out += kHex[byte & 0x0F];
        }
    }
}

// Query fields whose values say nothing about the user and help a reader.
bool harmless_field(const std::string& name) {
    return name == "tradecode" || name == "type" || name == "deviceid" || name == "device_id";
}

}  // namespace

bool parse_post_request(const char* text, std::string* url, FormFields* fields) {
    if (text == nullptr) return false;
    const XmlUntrackedDocument document(cutil_xml_import_fre(text));
    if (!document) return false;
    *url = text_at(document.get(), "TARN/PostUrl");
    if (url->empty()) return false;
    fields->clear();
    const int count = cutil_xml_count(document.get(), "TARN/Argument");
    for (int i = 1; i <= count; ++i) {
        // The serial-number logon sends "<Argument></Argument>": no field.
        // Anything inside an Argument without a Name is a broken document.
        const XmlNode* argument = cutil_xml_find(document.get(), "TARN/Argument[%d]", i);
        const bool empty = argument->first_child == nullptr &&
                           (argument->text == nullptr || *argument->text == '\0');
        if (empty) continue;
        const char* name = cutil_xml_get(document.get(), "TARN/Argument[%d]/Name", i);
        if (name == nullptr || *name == '\0') return false;
        const char* value = cutil_xml_get(document.get(), "TARN/Argument[%d]/Value", i);
        fields->emplace_back(name, value != nullptr ? value : "");
    }
    return true;
}

bool parse_download_request(const char* text, std::string* url, std::string* save_path,
                            std::size_t* max_size) {
    if (text == nullptr) return false;
    const XmlUntrackedDocument document(cutil_xml_import_fre(text));
    if (!document) return false;
    *url = text_at(document.get(), "TARN/DownloadUrl");
    *save_path = text_at(document.get(), "TARN/LocalSavePath");
    *max_size = os::kHttpMaxBody;
    // The caller's bound for what it saves: a hostile server's file of
    // gigabytes is cut there, not at the client's bound for any body.
    if (cutil_xml_find(document.get(), "TARN/MaxSize") != nullptr) {
        const std::string given = text_at(document.get(), "TARN/MaxSize");
        std::size_t bound = 0;
        for (const char c : given) {
            if (c < '0' || c > '9') return false;
            bound =
                bound > os::kHttpMaxBody ? bound : bound * 10 + static_cast<std::size_t>(c - '0');
        }
        if (given.empty() || bound == 0) return false;
        if (bound < *max_size) *max_size = bound;
    }
    return !url->empty() && !save_path->empty();
}

std::string form_encode(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        append_encoded(name, &body);
        body += '=';
        append_encoded(value, &body);
    }
    return body;
}

std::string masked_url(const std::string& url) {
    std::string out = url.substr(0, url.find_first_of("?#"));
    // "scheme://user:password@host" keeps only the host.
    const std::size_t authority = out.find("://");
    if (authority != std::string::npos) {
        const std::size_t path = out.find('/', authority + 3);
        const std::size_t at = out.rfind('@', path);
        if (at != std::string::npos && at > authority)
            out.erase(authority + 3, at + 1 - authority - 3);
    }
    const std::size_t query = url.find('?');
    if (query == std::string::npos) return out;
    const std::string fields = url.substr(query + 1, url.find('#', query) - query - 1);
    char separator = '?';
    for (std::size_t start = 0; start <= fields.size();) {
        std::size_t end = fields.find('&', start);
        if (end == std::string::npos) end = fields.size();
        const std::string field = fields.substr(start, end - start);
        start = end + 1;
        if (field.empty()) continue;
        const std::size_t equals = field.find('=');
        out += separator;
        separator = '&';
        if (equals == std::string::npos) {
            out += "***";
        } else {
            const std::string name = field.substr(0, equals);
            out += name + "=" + (harmless_field(name) ? field.substr(equals + 1) : "***");
        }
    }
    return out;
}

}  // namespace http_client
