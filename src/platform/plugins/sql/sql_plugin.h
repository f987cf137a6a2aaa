// The SQL plugin: the page's database bridge ("load", "select", "execute",
// "close"), one connection pool per database URL, migrations applied when a
// database is first loaded, and preloading of the URLs its settings name
// ({"preload": ["sqlite:vemora_chat.db"]}).
//
//   auto sql = vc::plugins::sql::Builder()
//                  .add_migrations("sqlite:vemora_chat.db", {Migration{1, "Init", text}})
//                  .build();
#pragma once

#include <map>
#include <string>
#include <vector>

#include "migrate.h"
#include "platform/plugins/plugin.h"

namespace vc::plugins::sql {

class Builder {
 public:
  Builder& add_migrations(std::string url, std::vector<Migration> migrations);
  Plugin build();

 private:
  std::map<std::string, std::vector<Migration>> migrations_;
};

}  // namespace vc::plugins::sql
