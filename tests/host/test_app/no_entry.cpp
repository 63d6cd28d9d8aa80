// A loadable library without the application's entry function.

extern "C" __attribute__((visibility("default"))) int velmorin_not_an_app()
{
    return 0;
}
