// placeholder
namespace testing_support {}
