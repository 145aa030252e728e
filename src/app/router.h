#pragma once

#include <string>
#include <vector>

namespace mirkle {

// Navigation state: the current path and the visited paths with their page titles.
class Router {
 public:
  struct Entry {
    std::string path;
    std::string title;
  };

  explicit Router(std::string start = "/") { history_.push_back({std::move(start), {}}); }

  const std::string& current() const { return history_.back().path; }
  const std::vector<Entry>& history() const { return history_; }

  void push(std::string path) { history_.push_back({std::move(path), {}}); }
  void replaceCurrent(std::string path) { history_.back() = {std::move(path), {}}; }
  // The page drawn for the current entry records its label here.
  void setCurrentTitle(std::string title) { history_.back().title = std::move(title); }

 private:
  std::vector<Entry> history_;
};

}  // namespace mirkle
