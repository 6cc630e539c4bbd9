/*
 * Keeps a tree of raw child pointers with parent back-links; destruction deletes owned children
 * and unlinks the node from its parent, and visits run pre-order.
 */
#include "mg3_object_node.h"

#include <algorithm>

namespace Quillmark {

MG3ObjectNode::~MG3ObjectNode() {
    for (MG3ObjectNode* child : children_) {
        // Cleared first so the child's own destructor does not call removeDescendant on this node
        // while its child list is being walked.
        child->parent_ = nullptr;
        if (ownsChildren_)
            delete child;
    }
    children_.clear();
    if (parent_ != nullptr)
        parent_->removeDescendant(this);
}

void MG3ObjectNode::addChild(MG3ObjectNode* child) {
    children_.push_back(child);
    child->parent_ = this;
}

bool MG3ObjectNode::removeDescendant(MG3ObjectNode* node) {
    // Only the first occurrence is unlinked.
    const auto found = std::find(children_.begin(), children_.end(), node);
    if (found != children_.end()) {
        children_.erase(found);
        node->parent_ = nullptr;
        return true;
    }
    return std::any_of(children_.begin(), children_.end(),
                       [node](MG3ObjectNode* child) { return child->removeDescendant(node); });
}

int MG3ObjectNode::visit(const Visitor& visitor) {
    int status = visitor(*this);
    for (auto child = children_.begin(); status == 0 && child != children_.end(); ++child)
        status = (*child)->visit(visitor);
    return status;
}

} // namespace Quillmark
