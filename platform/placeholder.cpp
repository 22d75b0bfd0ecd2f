// placeholder until the platform facilities land
namespace platform {}
