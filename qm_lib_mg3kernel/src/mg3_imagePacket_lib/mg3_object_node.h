#pragma once

#include <functional>
#include <vector>

namespace Quillmark {

// A node of the packet trees: packets and database objects both derive from
// it. A node that owns its children deletes them with itself.
class MG3ObjectNode {
public:
    using Visitor = std::function<int(MG3ObjectNode&)>;

    MG3ObjectNode() = default;
    MG3ObjectNode(const MG3ObjectNode&) = delete;
    MG3ObjectNode& operator=(const MG3ObjectNode&) = delete;
    virtual ~MG3ObjectNode();

    void addChild(MG3ObjectNode* child);
    // Unlinks node from this node's children or, depth-first, from the first
    // descendant that holds it; false when it is nowhere below this node.
    bool removeDescendant(MG3ObjectNode* node);
    // This node, then each child's subtree, until a visit answers non-zero.
    int visit(const Visitor& visitor);

    bool ownsChildren() const { return ownsChildren_; }
    void setOwnsChildren(bool owns) { ownsChildren_ = owns; }
    const std::vector<MG3ObjectNode*>& children() const { return children_; }
    MG3ObjectNode* parent() const { return parent_; }

private:
    bool ownsChildren_ = true;
    std::vector<MG3ObjectNode*> children_;
    MG3ObjectNode* parent_ = nullptr;
};

} // namespace Quillmark
